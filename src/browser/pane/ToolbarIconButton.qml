// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Styles
import Quorvel.FilePane

// A borderless toolbar button showing one symbol, with its tooltip: the pane's toolbar buttons
// and the window toolbar's sidebar button.
ToolButton {
    id: button

    property string symbol
    property string tip
    // In portable form ("Ctrl+U"); the tooltip names it as the platform writes it.
    property string shortcut
    readonly property string tooltipText: shortcut.length > 0
                                          ? qsTr("%1 (%2)").arg(tip).arg(
                                                EntryText.shortcutText(shortcut))
                                          : tip

    implicitWidth: Theme.controlSize(30)
    implicitHeight: Theme.controlSize(28)
    padding: 0
    hoverEnabled: true
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.name: tip
    Accessible.role: Accessible.Button
    Accessible.description: shortcut.length > 0 ? EntryText.shortcutText(shortcut) : ""

    contentItem: SymbolIcon {
        name: button.symbol
        size: 18
        color: button.enabled ? Theme.label : Theme.tertiaryLabel
    }

    background: Rectangle {
        radius: 6
        color: button.down ? Theme.fill(0.14)
                           : button.hovered ? Theme.fill(0.08) : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.accent
    }

    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: 600
    ToolTip.text: tooltipText
}
