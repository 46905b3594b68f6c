import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Styles

// A borderless toolbar button showing one symbol, with its tooltip.
ToolButton {
    id: button

    property string symbol
    property string tip

    implicitWidth: 30
    implicitHeight: 28
    padding: 0
    hoverEnabled: true
    Accessible.name: tip

    contentItem: SymbolIcon {
        name: button.symbol
        size: 18
        color: button.enabled ? Theme.label : Theme.tertiaryLabel
    }

    background: Rectangle {
        radius: 6
        color: button.down ? Theme.fill(0.14)
                           : button.hovered ? Theme.fill(0.08) : "transparent"
    }

    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: 600
    ToolTip.text: tip
}
