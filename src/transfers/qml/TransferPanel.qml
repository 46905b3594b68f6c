// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Quorvel.Styles
import Quorvel.Transfers

// A transfer panel: title with "Clear", then the rows or the empty-list message.
Item {
    id: panel

    required property TransferRows rows
    required property string title
    required property string emptySymbol
    required property string emptyText

    implicitWidth: 280
    implicitHeight: column.implicitHeight

    function tint(name) {
        switch (name) {
        case "blue": return Theme.blue
        case "green": return Theme.green
        case "red": return Theme.red
        default: return Theme.secondaryLabel
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10

            Text {
                objectName: "panelTitle"
                text: panel.title
                color: Theme.label
                font.family: Theme.fontFamily
                font.pixelSize: Theme.textSize(13)
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            Basic.AbstractButton {
                objectName: "clearButton"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Clear")
                visible: panel.rows.count > 0
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: panel.rows.clear()
                contentItem: Text {
                    text: qsTr("Clear")
                    color: Theme.accentText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(11)
                }
                FocusRing {
                    radius: 4
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
        }

        ColumnLayout {
            objectName: "emptyState"
            visible: panel.rows.count === 0
            spacing: 8
            Layout.fillWidth: true
            Layout.topMargin: 32
            Layout.bottomMargin: 32

            SymbolIcon {
                name: panel.emptySymbol
                size: 28
                color: Theme.tertiaryLabel
                Layout.alignment: Qt.AlignHCenter
            }
            Text {
                objectName: "emptyText"
                text: panel.emptyText
                color: Theme.secondaryLabel
                font.family: Theme.fontFamily
                font.pixelSize: Theme.textSize(12)
                Layout.alignment: Qt.AlignHCenter
            }
        }

        ListView {
            id: list
            objectName: "transferList"
            visible: panel.rows.count > 0
            model: panel.rows
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            Basic.ScrollBar.vertical: Basic.ScrollBar {
                policy: list.contentHeight > list.height ? Basic.ScrollBar.AlwaysOn
                                                         : Basic.ScrollBar.AsNeeded
            }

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

                width: ListView.view.width

                TransferTaskRow {
                    objectName: "transferRow" + entry.index
                    width: parent.width
                    filename: entry.filename
                    hasProgress: entry.showsProgress
                    progress: entry.progress
                    statusLabel: entry.statusLabel
                    icon: entry.symbol
                    color: panel.tint(entry.tint)
                    canCancel: entry.canCancel
                    onRemove: panel.rows.remove(entry.index)
                    onCancel: panel.rows.cancel(entry.index)
                }
                Rectangle {
                    objectName: "rowDivider"
                    visible: entry.index >= 0 && entry.index < panel.rows.count - 1
                    x: 14
                    width: parent.width - 28
                    height: 1
                    color: Theme.separator
                }
            }
        }
    }
}
