// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Quorvel.Styles

// The one row layout of a transfer: symbol, name, an optional bar, a status line, a cancel
// button while the transfer can still be stopped, and a remove button.
Item {
    id: row

    property string filename
    property bool hasProgress: false
    property real progress: 0
    property string statusLabel
    property string icon
    property color color: Theme.secondaryLabel
    property bool canCancel: false

    signal remove()
    signal cancel()

    implicitWidth: layout.implicitWidth + 28
    implicitHeight: layout.implicitHeight + 18

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 9
        anchors.bottomMargin: 9
        spacing: 10

        SymbolIcon {
            objectName: "rowSymbol"
            name: row.icon
            size: 18
            color: row.color
            Layout.preferredWidth: Theme.controlSize(24)
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            Text {
                objectName: "rowFilename"
                text: row.filename
                color: Theme.label
                font.family: Theme.fontFamily
                font.pixelSize: Theme.textSize(12)
                font.weight: Font.Medium
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Layout.fillWidth: true
            }

            Basic.ProgressBar {
                id: bar
                objectName: "rowProgress"
                Accessible.role: Accessible.ProgressBar
                Accessible.name: row.filename
                visible: row.hasProgress
                from: 0
                to: 1
                value: row.progress
                Layout.fillWidth: true
                implicitHeight: 4
                background: Rectangle {
                    implicitHeight: 4
                    radius: 2
                    color: Theme.fill(0.1)
                }
                contentItem: Item {
                    implicitHeight: 4
                    Rectangle {
                        width: bar.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: row.color
                    }
                }
            }

            Text {
                objectName: "rowStatus"
                text: row.statusLabel
                color: Theme.secondaryLabel
                font.family: Theme.fontFamily
                font.pixelSize: Theme.textSize(10)
                // A running line (bytes, rate, time left) may take a second line.
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        Basic.AbstractButton {
            id: cancelButton
            objectName: "rowCancel"
            visible: row.canCancel
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            hoverEnabled: true
            implicitWidth: Theme.controlSize(16)
            implicitHeight: Theme.controlSize(16)
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Cancel")
            onClicked: row.cancel()
            contentItem: SymbolIcon {
                name: "stop.circle"
                size: 13
                color: cancelButton.hovered ? Theme.red : Theme.tertiaryLabel
            }
            Basic.ToolTip.visible: hovered
            Basic.ToolTip.delay: 600
            Basic.ToolTip.text: qsTr("Cancel")
            FocusRing {
                radius: width / 2
            }
        }

        Basic.AbstractButton {
            objectName: "rowRemove"
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Remove")
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            implicitWidth: Theme.controlSize(16)
            implicitHeight: Theme.controlSize(16)
            Layout.alignment: Qt.AlignVCenter
            onClicked: row.remove()
            contentItem: SymbolIcon {
                name: "xmark"
                size: 10
                font.weight: Font.DemiBold
                color: Theme.tertiaryLabel
            }
            FocusRing {
                radius: width / 2
            }
        }
    }
}
