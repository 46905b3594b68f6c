// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Core
import Quorvel.Styles

// One folder of the tree: indented 16 points per level, selected while its path is shown.
SidebarButton {
    id: row

    required property int index
    required property string name
    required property string path
    required property int depth
    required property ContentView controller

    objectName: "folderRow" + index
    isSelected: controller.currentDir === path
    // The tree takes the keyboard as a whole; this row is ringed while it is the tree's current.
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.TreeItem
    Accessible.name: name
    Accessible.selected: isSelected
    onClicked: {
        ListView.view.currentIndex = index
        controller.currentDir = path
    }

    Rectangle {
        objectName: "folderRowRing"
        anchors.fill: parent
        radius: 6
        color: "transparent"
        visible: row.ListView.isCurrentItem && row.ListView.view.activeFocus
        border.width: 2
        border.color: Theme.accent
    }

    contentItem: Row {
        objectName: "folderLabel"
        leftPadding: row.depth * 16
        spacing: 8

        SymbolIcon {
            name: "folder.fill"
            size: 13
            color: Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.8)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: row.name
            color: Theme.label
            font.family: Theme.fontFamily
            font.pixelSize: Theme.textSize(13)
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
            width: Math.min(implicitWidth, row.availableWidth - row.depth * 16 - 21)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
