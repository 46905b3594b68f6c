// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Styles

// One plain text item of a pane menu, or a separator; `destructive` draws it in red.
MenuItem {
    id: item

    property bool destructive: false
    // Shows the check mark; kept apart from `checked` so that choosing an item cannot unmark it.
    property bool marked: false

    // Drawn as a dividing line; it cannot be chosen.
    property bool separator: false
    // The key that does the same, as the platform writes it; drawn at the trailing edge.
    property string shortcutText

    enabled: !separator
    implicitHeight: separator ? 9 : 24
    leftPadding: 22
    rightPadding: 12
    hoverEnabled: true

    Accessible.role: separator ? Accessible.Separator : Accessible.MenuItem
    Accessible.name: text

    contentItem: Item {
        implicitWidth: label.implicitWidth + (keyLabel.text ? keyLabel.implicitWidth + 16 : 0)
        implicitHeight: label.implicitHeight

        Text {
            id: label
            anchors.left: parent.left
            anchors.right: keyLabel.left
            anchors.rightMargin: keyLabel.text ? 12 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            font.pixelSize: Theme.textSize(13)
            color: !item.enabled ? Theme.tertiaryLabel
                                 : item.highlighted ? "white"
                                                    : item.destructive ? Theme.red : Theme.label
            elide: Text.ElideRight
        }

        Text {
            id: keyLabel
            objectName: "menuShortcut"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.shortcutText
            font.pixelSize: Theme.textSize(12)
            color: item.highlighted ? Qt.rgba(1, 1, 1, 0.8) : Theme.secondaryLabel
        }
    }

    indicator: SymbolIcon {
        x: 5
        anchors.verticalCenter: parent.verticalCenter
        visible: item.marked
        name: "checkmark"
        size: 13
        color: item.highlighted ? "white" : Theme.label
    }

    arrow: SymbolIcon {
        x: item.width - width - 6
        anchors.verticalCenter: parent.verticalCenter
        visible: item.subMenu !== null
        name: "chevron.right"
        size: 14
        color: item.highlighted ? "white" : Theme.secondaryLabel
    }

    background: Rectangle {
        implicitWidth: 190
        radius: 4
        color: item.highlighted && !item.separator ? Theme.accent : "transparent"

        Rectangle {
            visible: item.separator
            anchors.verticalCenter: parent.verticalCenter
            x: 6
            width: parent.width - 12
            height: 1
            color: Theme.separator
        }
    }
}
