// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Layouts
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// One list row: the icon, the name and a detail line (shared tag, size or "Folder", date).
// The whole row takes clicks; a double click opens folders and does nothing on files.
Rectangle {
    id: row

    required property int index
    required property string filename
    required property double filesize
    required property double modified
    required property bool shared
    required property string token
    required property bool hasToken
    required property bool isfolder

    required property ContentView controller
    property AuthManager authManager
    property bool selected: false
    // The entry the keys act on, ringed while the list has the focus.
    property bool isCurrent: false

    signal clickedWith(int modifiers)
    signal menuRequested()

    objectName: "row_" + filename
    Accessible.role: Accessible.ListItem
    Accessible.name: EntryText.spokenText(filename, isfolder, filesize, modified)
    Accessible.selectable: true
    Accessible.selected: selected
    implicitHeight: Math.max(48, layout.implicitHeight + 12)
    radius: 6
    color: selected ? Theme.accent : (index % 2 === 1 ? Theme.fill(0.035) : "transparent")
    border.width: isCurrent ? 2 : 0
    border.color: selected ? Theme.fill(0.85) : Theme.accent

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 12

        FileIcon {
            size: 36
            filename: row.filename
            isFolder: row.isfolder
            currentDir: row.controller.currentDir
            authManager: row.authManager
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            Text {
                objectName: "rowName"
                Layout.fillWidth: true
                text: row.filename
                font.pixelSize: Theme.textSize(13)
                color: Theme.label
                wrapMode: Text.Wrap
            }

            Flow {
                Layout.fillWidth: true
                spacing: 6

                SharedTag {
                    visible: row.shared
                    accented: row.selected
                }

                Text {
                    objectName: "rowDetail"
                    text: row.isfolder ? qsTr("Folder") : EntryText.sizeText(row.filesize)
                    font.pixelSize: Theme.textSize(11)
                    color: row.selected ? Qt.rgba(1, 1, 1, 0.8) : Theme.secondaryLabel
                }

                Text {
                    text: "\u00b7"
                    font.pixelSize: Theme.textSize(11)
                    color: row.selected ? Qt.rgba(1, 1, 1, 0.8) : Theme.secondaryLabel
                }

                Text {
                    objectName: "rowDate"
                    text: EntryText.dateText(row.modified)
                    font.pixelSize: Theme.textSize(11)
                    color: row.selected ? Qt.rgba(1, 1, 1, 0.8) : Theme.secondaryLabel
                }
            }
        }
    }

    EntryPointer {
        anchors.fill: parent
        filename: row.filename
        onClickedWith: modifiers => row.clickedWith(modifiers)
        onDoubleClicked: if (row.isfolder) row.controller.navigateTo(row.filename)
        onMenuRequested: row.menuRequested()
    }
}
