// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// "Search Files": filters the pane as it is typed; nothing goes to the service.
TextField {
    id: field

    required property ContentView controller

    signal dismissed()

    text: controller.searchText
    onTextEdited: controller.searchText = text
    placeholderText: qsTr("Search Files")
    placeholderTextColor: Theme.tertiaryLabel
    color: Theme.label
    font.pixelSize: Theme.textSize(13)
    leftPadding: Theme.controlSize(26)
    implicitHeight: Theme.controlSize(28)
    selectByMouse: true
    Accessible.name: qsTr("Search Files")
    Keys.onEscapePressed: {
        controller.searchText = ""
        dismissed()
    }

    SymbolIcon {
        x: Theme.controlSize(7)
        anchors.verticalCenter: parent.verticalCenter
        name: "magnifyingglass"
        size: 15
        color: Theme.secondaryLabel
    }

    background: Rectangle {
        radius: 7
        color: Theme.fill(field.activeFocus ? 0.12 : 0.07)
        border.color: field.activeFocus ? Theme.accent : Theme.separator
    }
}
