// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Quorvel.Styles

// A command row of the tray panel: symbol, title and empty space, all of it clickable, with no
// background or highlight of its own.
Basic.AbstractButton {
    id: button

    property string title

    Accessible.role: Accessible.Button
    Accessible.name: title
    property string symbol
    property bool destructive: false
    readonly property color tint: destructive ? Theme.red : Theme.label

    // Reached with Tab and chosen with Space or Enter.
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    leftPadding: Theme.controlSize(12)
    rightPadding: Theme.controlSize(12)
    topPadding: Theme.controlSize(9)
    bottomPadding: Theme.controlSize(9)
    implicitWidth: leftPadding + rightPadding + implicitContentWidth
    implicitHeight: topPadding + bottomPadding + implicitContentHeight

    contentItem: RowLayout {
        spacing: 10

        SymbolIcon {
            objectName: "commandSymbol"
            name: button.symbol
            size: 13
            color: button.tint
            Layout.preferredWidth: Theme.controlSize(18)
        }
        Text {
            objectName: "commandTitle"
            text: button.title
            color: button.tint
            font.family: Theme.fontFamily
            font.pixelSize: Theme.textSize(13)
        }
        Item { Layout.fillWidth: true }
    }

    FocusRing {
        anchors.margins: 2
    }
}
