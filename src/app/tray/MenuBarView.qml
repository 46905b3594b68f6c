// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Quorvel.Core
import Quorvel.Styles
import Quorvel.Transfers
import Quorvel.Tray

// The tray panel: header, storage with its bar, the drop area, the uploads and the commands.
Item {
    id: view

    required property MenuBarState state
    readonly property AuthManager auth: state.authManager

    objectName: "menuBarView"
    implicitWidth: 280
    implicitHeight: column.implicitHeight

    readonly property TransferRows uploads: TransferRows {
        manager: view.state.uploadManager
    }

    VisualEffectView {
        anchors.fill: parent
        material: Theme.materialPopover
        blendingMode: Theme.blendBehindWindow
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.separator
    }

    ColumnLayout {
        id: column
        width: view.width
        spacing: 0

        RowLayout {
            objectName: "panelHeader"
            spacing: 10
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 12
            Layout.bottomMargin: 12

            Image {
                visible: view.state.hasLogo
                source: view.state.logo
                fillMode: Image.PreserveAspectFit
                Layout.preferredHeight: 20
                Layout.preferredWidth: visible ? implicitWidth * 20 / Math.max(implicitHeight, 1) : 0
            }
            Text {
                visible: !view.state.hasLogo
                text: "Quorvel"
                color: Theme.label
                font.family: Theme.fontFamily
                font.pixelSize: Theme.textSize(13)
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "offlineLabel"
                visible: view.state.showsOffline
                spacing: 4
                SymbolIcon {
                    name: "wifi.slash"
                    size: 11
                    color: Theme.secondaryLabel
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: qsTr("Offline")
                    color: Theme.secondaryLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(11)
                }
            }
        }

        Divider {}

        ColumnLayout {
            objectName: "storageSection"
            visible: view.state.hasStorage
            spacing: 8
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 12
            Layout.bottomMargin: 12

            RowLayout {
                Layout.fillWidth: true
                SymbolIcon {
                    name: "internaldrive"
                    size: 12
                    color: Theme.secondaryLabel
                }
                Text {
                    text: qsTr("Storage")
                    color: Theme.label
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(12)
                    font.weight: Font.Medium
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "usageText"
                    text: view.state.usageText
                    color: Theme.secondaryLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(11)
                }
            }

            Basic.ProgressBar {
                id: bar
                objectName: "usageBar"
                readonly property color tint: view.state.usageTint === MenuBarState.Red
                                              ? Theme.red
                                              : view.state.usageTint === MenuBarState.Orange
                                                ? Theme.orange : Theme.accent
                from: 0
                to: 1
                value: view.state.usageRatio
                Layout.fillWidth: true
                implicitHeight: 4
                background: Rectangle {
                    implicitHeight: 4
                    radius: 2
                    color: Theme.fill(0.12)
                }
                contentItem: Item {
                    implicitHeight: 4
                    Rectangle {
                        objectName: "usageFill"
                        width: bar.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: bar.tint
                    }
                }
            }
        }

        Divider { visible: view.state.hasStorage }

        Rectangle {
            objectName: "dropZone"
            visible: view.state.hasStorage
            color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b,
                           0.07)
            Layout.fillWidth: true
            implicitHeight: dropRow.implicitHeight + 20

            RowLayout {
                id: dropRow
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 8
                SymbolIcon {
                    name: "square.and.arrow.up.on.square"
                    size: 13
                    color: Theme.secondaryLabel
                }
                Text {
                    text: qsTr("Drop files to upload")
                    color: Theme.secondaryLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(12)
                }
                Item { Layout.fillWidth: true }
            }

            DropArea {
                objectName: "panelDropArea"
                anchors.fill: parent
                keys: ["text/uri-list"]
                // Copy from the first hover on: the source reads the action from the drag as
                // well as the drop, and a Move lets a file manager delete the original.
                onEntered: drag => drag.accept(Qt.CopyAction)
                onPositionChanged: drag => drag.accept(Qt.CopyAction)
                onDropped: drop => {
                    drop.accept(Qt.CopyAction)
                    view.state.drop(drop.urls)
                }
            }
        }

        Divider { visible: view.state.hasStorage && view.uploads.count > 0 }

        Column {
            objectName: "panelUploads"
            visible: view.state.hasStorage && view.uploads.count > 0
            Layout.fillWidth: true

            Repeater {
                model: view.uploads
                delegate: Column {
                    id: entry

                    required property int index
                    required property string filename
                    required property real progress
                    required property string statusLabel
                    required property string symbol
                    required property string tint
                    required property bool showsProgress
                    required property bool canCancel

                    width: parent.width

                    LegacyUploadRow {
                        objectName: "panelUpload" + entry.index
                        width: parent.width
                        taskFilename: entry.filename
                        taskProgress: entry.progress
                        taskStatusLabel: entry.statusLabel
                        taskSymbol: entry.symbol
                        taskTint: entry.tint
                        taskShowsProgress: entry.showsProgress
                        taskCanCancel: entry.canCancel
                        onRemove: view.uploads.remove(entry.index)
                        onCancel: view.uploads.cancel(entry.index)
                    }
                    Rectangle {
                        objectName: "panelUploadDivider"
                        visible: entry.index < view.uploads.count - 1
                        x: 14
                        width: parent.width - 28
                        height: 1
                        color: Theme.separator
                    }
                }
            }
        }

        RowLayout {
            objectName: "notLoggedIn"
            visible: !view.state.hasStorage
            Layout.fillWidth: true
            Layout.margins: 14
            SymbolIcon {
                name: "person.circle"
                size: 13
                color: Theme.secondaryLabel
            }
            Text {
                text: qsTr("Not logged in")
                color: Theme.secondaryLabel
                font.family: Theme.fontFamily
                font.pixelSize: Theme.textSize(12)
            }
            Item { Layout.fillWidth: true }
        }

        Divider {}

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true

            MenuBarButton {
                objectName: "openCommand"
                title: qsTr("Open Quorvel")
                symbol: "macwindow"
                Layout.fillWidth: true
                onClicked: view.state.openApplication()
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 38
                implicitHeight: 1
                color: Theme.separator
            }
            MenuBarButton {
                objectName: "quitCommand"
                title: qsTr("Quit")
                symbol: "power"
                destructive: true
                Layout.fillWidth: true
                onClicked: if (view.state.quit()) Qt.quit()
            }

            // "Quit" while transfers run asks first.
            ColumnLayout {
                objectName: "quitConfirmation"
                visible: view.state.confirmingQuit
                spacing: 6
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.topMargin: 4
                Layout.bottomMargin: 10

                Text {
                    text: qsTr("Transfers are still running. Stop them and quit?")
                    color: Theme.label
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(12)
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    MenuBarButton {
                        objectName: "keepRunningCommand"
                        title: qsTr("Keep Running")
                        symbol: "xmark"
                        Accessible.role: Accessible.Button
                        Accessible.name: title
                        onClicked: view.state.keepRunning()
                    }
                    MenuBarButton {
                        objectName: "stopAndQuitCommand"
                        title: qsTr("Stop and Quit")
                        symbol: "power"
                        destructive: true
                        Accessible.role: Accessible.Button
                        Accessible.name: title
                        onClicked: {
                            view.state.stopTransfers()
                            Qt.quit()
                        }
                    }
                }
            }
        }
    }

    UploadConflictDialog {
        planner: view.state.uploadPlanner
    }
}
