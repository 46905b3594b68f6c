// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Quorvel.Core
import Quorvel.Styles

// The main window's sidebar: brand, "My Drive", "Shared", the folder tree, the storage in use,
// and "Logout" pinned below the list.
Item {
    id: sidebar

    required property ContentView controller
    required property AuthManager authManager
    property url logo

    objectName: "sidebar"

    readonly property color headerColor: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g,
                                                  Theme.secondaryLabel.b,
                                                  Theme.secondaryLabel.a * 0.8)

    VisualEffectView {
        anchors.fill: parent
        material: Theme.materialSidebar
        blendingMode: Theme.blendBehindWindow
    }

    WindowDragArea {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 52
    }

    FolderTreeView {
        id: list
        controller: sidebar.controller
        anchors.fill: parent
        anchors.topMargin: 44
        anchors.bottomMargin: logout.height + 16
        leftMargin: 10
        rightMargin: 10
        // Tab comes in from "My Drive" in the header and goes on to "Logout": the reading
        // order, though the header is drawn inside the tree.
        activeFocusOnTab: false
        KeyNavigation.tab: logout

        header: Column {
            width: list.width - list.leftMargin - list.rightMargin
            spacing: 2
            bottomPadding: 2
            // The "Folders" title comes with the tree; the list keeps its top in view.
            onHeightChanged: Qt.callLater(list.positionViewAtBeginning)

            BrandHeader {
                logo: sidebar.logo
            }

            SidebarButton {
                id: myDrive
                objectName: "myDriveButton"
                width: parent.width
                Accessible.name: qsTr("My Drive")
                // The button sits in the tree's header: Tab goes on into the folders, whose
                // current row then holds the keyboard for the tree.
                KeyNavigation.tab: list.currentItem ?? logout
                isSelected: sidebar.controller.currentDir === ""
                onClicked: sidebar.controller.currentDir = ""
                contentItem: Row {
                    spacing: 8
                    SymbolIcon {
                        name: "folder.fill"
                        size: 15
                        color: Theme.accentText
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: qsTr("My Drive")
                        color: Theme.label
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.textSize(14)
                        font.bold: true
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }

            Row {
                objectName: "sharedLabel"
                leftPadding: 12
                rightPadding: 12
                topPadding: 10
                bottomPadding: 10
                spacing: 8
                SymbolIcon {
                    name: "person.2.fill"
                    size: 15
                    color: Theme.secondaryLabel
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: qsTr("Shared")
                    color: Theme.secondaryLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(14)
                    font.bold: true
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            Text {
                objectName: "foldersHeader"
                visible: sidebar.controller.folderTree.count > 0
                leftPadding: 8
                topPadding: 8
                bottomPadding: 4
                text: qsTr("Folders")
                color: sidebar.headerColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.textSize(11)
                font.bold: true
            }

            MessageStrip {
                objectName: "treeMessageStrip"
                width: parent.width
                compact: true
                text: sidebar.controller.treeMessage
                canRetry: true
                onRetryClicked: sidebar.controller.retryStructure()
                onDismissClicked: sidebar.controller.dismissTreeMessage()
            }
        }

        footer: Column {
            width: list.width - list.leftMargin - list.rightMargin
            topPadding: 8

            Rectangle {
                objectName: "storageDivider"
                x: 12
                width: parent.width - 24
                height: 1
                color: Theme.separator
            }
            StorageBlock {
                width: parent.width
                authManager: sidebar.authManager
            }
        }
    }

    SidebarButton {
        id: logout
        objectName: "logoutButton"
        KeyNavigation.backtab: list
        Accessible.name: qsTr("Logout")
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 8
        width: implicitWidth
        isSelected: false
        padding: 8
        leftPadding: 18
        rightPadding: 18
        onClicked: sidebar.authManager.logout()
        contentItem: Row {
            spacing: 6
            SymbolIcon {
                name: "power"
                size: 14
                color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.8)
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: qsTr("Logout")
                color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.8)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.textSize(13)
                font.weight: Font.Medium
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Qt.rgba(0, 0, 0, 0.5)
    }
}
