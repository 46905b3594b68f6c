// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Styles

// A menu in the application's dark popover look.
Menu {
    id: menu

    padding: 5
    implicitWidth: 200

    delegate: PaneMenuItem {}

    background: Rectangle {
        implicitWidth: 200
        radius: 8
        color: Theme.materialTint(Theme.materialPopover)
        border.color: Theme.fill(0.12)
    }
}
