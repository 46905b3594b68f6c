// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// One grid cell: the icon framed by the selection outline, the sharing badge on its corner and
// the name below in at most two lines, on a tinted card while selected.
Item {
    id: cell

    required property int index
    required property string filename
    required property bool shared
    required property string token
    required property bool hasToken
    required property bool isfolder
    required property double filesize
    required property double modified

    required property ContentView controller
    property AuthManager authManager
    property real iconSize: 80
    property bool selected: false
    // The entry the keys act on, ringed while the grid has the focus.
    property bool isCurrent: false

    signal clickedWith(int modifiers)
    signal menuRequested()

    objectName: "cell_" + filename
    Accessible.role: Accessible.ListItem
    Accessible.name: EntryText.spokenText(filename, isfolder, filesize, modified)
    Accessible.selectable: true
    Accessible.selected: selected

    Rectangle {
        id: card
        objectName: "cellCard"
        anchors.horizontalCenter: parent.horizontalCenter
        width: stack.width + 16
        height: stack.height + 16
        radius: 10
        color: cell.selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12) : "transparent"
        border.width: cell.isCurrent ? 2 : 0
        border.color: Theme.accent

        Column {
            id: stack
            x: 8
            y: 8
            spacing: 10

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: cell.iconSize
                height: cell.iconSize

                FileIcon {
                    anchors.fill: parent
                    size: cell.iconSize
                    filename: cell.filename
                    isFolder: cell.isfolder
                    currentDir: cell.controller.currentDir
                    authManager: cell.authManager
                }

                Rectangle {
                    objectName: "cellOutline"
                    anchors.fill: parent
                    radius: 0.2 * cell.iconSize
                    color: "transparent"
                    border.width: 2
                    border.color: cell.selected ? Theme.accent : "transparent"
                }

                SharingBadge {
                    visible: cell.shared
                    iconSize: cell.iconSize
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.rightMargin: -0.1 * cell.iconSize
                    anchors.bottomMargin: -0.1 * cell.iconSize
                }
            }

            Text {
                objectName: "cellName"
                width: cell.iconSize + 16
                text: cell.filename
                font.pixelSize: Theme.textSize(12)
                color: Theme.label
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    EntryPointer {
        anchors.fill: card
        filename: cell.filename
        onClickedWith: modifiers => cell.clickedWith(modifiers)
        onDoubleClicked: if (cell.isfolder) cell.controller.navigateTo(cell.filename)
        onMenuRequested: cell.menuRequested()
    }
}
