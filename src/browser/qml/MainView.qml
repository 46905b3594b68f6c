// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Quorvel.Core
import Quorvel.Styles
import Quorvel.Transfers
import Quorvel.FilePane

// The main window's content: the sidebar beside the file pane, with the search field in the
// window's toolbar. Its browser state lives in its own WindowSession and goes with it.
Item {
    id: root

    required property AppContext app
    readonly property ContentView controller: session.controller
    property bool sidebarVisible: true

    readonly property size minimumSize: Qt.size(1100, 750)
    readonly property size maximumSize: Qt.size(16777215, 16777215)
    readonly property size preferredSize: Qt.size(1200, 780)

    objectName: "mainView"
    implicitWidth: preferredSize.width
    implicitHeight: preferredSize.height

    WindowSession {
        id: session
        app: root.app
    }

    Shortcut {
        // The platform's sidebar command: Control-Command-S on macOS.
        sequences: ["Ctrl+Meta+S", "Ctrl+Alt+S"]
        onActivated: root.sidebarVisible = !root.sidebarVisible
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    Basic.SplitView {
        id: split
        anchors.fill: parent
        orientation: Qt.Horizontal

        handle: Rectangle {
            implicitWidth: 1
            color: Qt.rgba(0, 0, 0, 0.45)
        }

        Sidebar {
            id: sidebar
            visible: root.sidebarVisible
            controller: root.controller
            authManager: root.app.authManager
            logo: root.app.logo
            Basic.SplitView.preferredWidth: 240
            Basic.SplitView.minimumWidth: 200
            Basic.SplitView.maximumWidth: 360
        }

        Item {
            id: detail
            objectName: "detailColumn"
            Basic.SplitView.fillWidth: true

            VisualEffectView {
                anchors.fill: parent
                material: Theme.materialContentBackground
                blendingMode: Theme.blendWithinWindow
                cornerRadius: 0
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                // The file pane's toolbar row is the window's toolbar; this row only appears
                // with the sidebar hidden, to give the window controls and the sidebar button
                // their place.
                Item {
                    id: toolbar
                    objectName: "windowToolbar"
                    visible: !root.sidebarVisible
                    Layout.fillWidth: true
                    Layout.preferredHeight: 52

                    WindowDragArea {
                        anchors.fill: parent
                    }

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: root.sidebarVisible ? 12
                                                                : 12 + WindowButtonLayout.leadingInset
                        anchors.rightMargin: 14 + WindowButtonLayout.trailingInset
                        spacing: 6

                        ToolbarIconButton {
                            objectName: "sidebarToggle"
                            symbol: "sidebar.left"
                            tip: root.sidebarVisible ? qsTr("Hide Sidebar") : qsTr("Show Sidebar")
                            onClicked: root.sidebarVisible = !root.sidebarVisible
                        }

                        Item { Layout.fillWidth: true }
                    }

                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Qt.rgba(0, 0, 0, 0.35)
                    }
                }

                Item {
                    id: paneArea
                    objectName: "paneArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Loader {
                        id: pane
                        objectName: "paneLoader"
                        anchors.fill: parent
                        Component.onCompleted: {
                            setSource("qrc:/Quorvel/FilePane/FileListView.qml", {
                                controller: root.controller,
                                authManager: root.app.authManager,
                                shareLinkRoot: root.app.shareLinkRoot
                            })
                            item.transferButtons = [paneDownloads, paneUploads]
                        }
                    }
                }
            }
        }
    }

    // The transfer buttons the file pane places in its own toolbar.
    DownloadPopoverView {
        id: paneDownloads
        downloadManager: session.downloadManager
    }
    UploadPopoverView {
        id: paneUploads
        uploadManager: root.app.uploadManager
    }

    WindowControls {
        x: 14
        // The dots sit in the sidebar's header; the desktop's buttons in the toolbar's middle,
        // which grows with the text.
        y: WindowButtonLayout.dots ? 18 : Math.round((Theme.controlSize(44) - 22) / 2)
        z: 10
    }

    WindowResizeFrame {}

    SaveFileDialog {
        saveDialog: session.saveDialog
    }

    UploadConflictDialog {
        planner: root.controller.uploadPlanner
    }

    Component.onCompleted: session.shown()
}
