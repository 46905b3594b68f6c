// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Quorvel.Core
import Quorvel.Styles

// The detail column until the file pane is built in: the current folder's entries as a plain
// list, in the order and with the search the pane will use.
Item {
    id: pane

    required property ContentView controller

    objectName: "placeholderPane"

    Text {
        objectName: "emptyFolderText"
        anchors.centerIn: parent
        visible: pane.controller.filteredFiles.sourceIsEmpty && !pane.controller.isLoading
        text: qsTr("This folder is empty")
        color: Theme.secondaryLabel
        font.family: Theme.fontFamily
        font.pixelSize: Theme.textSize(13)
    }

    ListView {
        id: list
        objectName: "placeholderList"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        model: pane.controller.filteredFiles
        boundsBehavior: Flickable.StopAtBounds
        Basic.ScrollBar.vertical: Basic.ScrollBar {}

        delegate: Rectangle {
            id: entry

            required property int index
            required property string filename
            required property bool isfolder
            required property var filesize
            required property var modified

            width: ListView.view.width
            height: 30
            radius: 5
            color: index % 2 ? Theme.fill(0.03) : "transparent"

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 12
                spacing: 10

                SymbolIcon {
                    name: entry.isfolder ? "folder.fill" : "doc.text.fill"
                    size: 16
                    color: entry.isfolder ? Theme.blue : Theme.secondaryLabel
                    Layout.preferredWidth: 20
                }
                Text {
                    text: entry.filename
                    color: Theme.label
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(13)
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                Text {
                    text: entry.isfolder ? "—" : Formatter.byteCount(entry.filesize)
                    color: Theme.secondaryLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(12)
                    horizontalAlignment: Text.AlignRight
                    Layout.preferredWidth: 90
                }
                Text {
                    text: Formatter.dateOnly(entry.modified)
                    color: Theme.secondaryLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(12)
                    horizontalAlignment: Text.AlignRight
                    Layout.preferredWidth: 130
                }
            }

            TapHandler {
                onDoubleTapped: if (entry.isfolder) pane.controller.navigateTo(entry.filename)
            }
        }
    }

    Basic.BusyIndicator {
        anchors.centerIn: parent
        running: pane.controller.isLoading
        visible: running
    }
}
