// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quorvel.Styles

// A toolbar button that opens a transfer panel in a popover below it, with a badge while a
// transfer runs.
Basic.AbstractButton {
    id: button

    required property string symbol
    required property string tooltip
    property bool hasActive: false
    property bool isShowing: false
    default property alias content: popoverBody.data

    implicitWidth: Theme.controlSize(28)
    implicitHeight: Theme.controlSize(28)
    // Reached with Tab and opened with Space or Enter; the panel then holds the keyboard, so
    // Escape closes it.
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    onClicked: isShowing = !isShowing
    onIsShowingChanged: isShowing ? popover.open() : popover.close()

    Basic.ToolTip.visible: hovered && !isShowing
    Basic.ToolTip.text: tooltip
    Basic.ToolTip.delay: 600

    background: Rectangle {
        radius: 6
        color: button.hovered || button.isShowing ? Theme.fill(0.08) : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.accent
    }

    contentItem: SymbolIcon {
        name: button.symbol
        size: 17
        color: Theme.label
    }

    Rectangle {
        objectName: "badge"
        visible: button.hasActive
        width: 6
        height: 6
        radius: 3
        color: Theme.blue
        x: button.width - width + 3
        y: -3
    }

    Basic.Popup {
        id: popover
        objectName: "popover"
        x: Math.round((button.width - width) / 2)
        y: button.height + 10
        padding: 0
        focus: true
        closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutsideParent
        onClosed: button.isShowing = false

        background: Item {
            Rectangle {
                id: bubble
                anchors.fill: parent
                radius: 10
                color: Theme.materialTint(Theme.materialPopover)
                border.width: 1
                border.color: Theme.fill(0.12)
            }
            // The arrow on the button's bottom edge.
            Rectangle {
                width: 14
                height: 14
                rotation: 45
                x: button.width / 2 - popover.x - width / 2
                y: -7
                color: bubble.color
                border.width: 1
                border.color: bubble.border.color
                z: -1
            }
            Rectangle {
                x: button.width / 2 - popover.x - 10
                y: 0
                width: 20
                height: 8
                color: bubble.color
            }
        }

        contentItem: Item {
            id: popoverBody
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
