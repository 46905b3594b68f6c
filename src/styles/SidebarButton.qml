// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quorvel.Styles

// A selectable row of the sidebar and the folder tree: the label stretched across the row, a
// faint accent fill when selected, the whole row clickable, no pressed look.
Basic.AbstractButton {
    id: button

    property bool isSelected: false

    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    // Reached with Tab; the accent ring shows where the keyboard is.
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        objectName: "sidebarButtonBackground"
        radius: 6
        color: button.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
                                 : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.accent
    }
}
