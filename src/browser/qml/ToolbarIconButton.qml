// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quorvel.Styles

// A borderless toolbar button showing one symbol, with a tooltip.
Basic.AbstractButton {
    id: button

    required property string symbol
    property string tooltip

    implicitWidth: Theme.controlSize(28)
    implicitHeight: Theme.controlSize(28)
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Basic.ToolTip.visible: hovered && tooltip !== ""
    Basic.ToolTip.text: tooltip
    Basic.ToolTip.delay: 600

    background: Rectangle {
        radius: 6
        color: button.hovered ? Theme.fill(0.08) : "transparent"
    }
    contentItem: SymbolIcon {
        name: button.symbol
        size: 17
        color: button.enabled ? Theme.label : Theme.tertiaryLabel
    }
}
