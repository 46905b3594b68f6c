// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quorvel.Styles

// Close, minimise and maximise for a window without a title bar, where the desktop puts them
// (WindowButtonLayout): the leading ones from where the view places this item, the trailing
// ones as far in from the right edge. Glyphs on the desktop's flat buttons, with a hover and a
// pressed fill; on macOS the three dots, whose glyphs show on hover.
//
// The buttons answer the desktop's keys too, named in their tooltips. A window manager that binds
// one of these keys (most bind Alt+F4, GNOME Super+Up and Super+Down) grabs it before the window
// sees it and does the same to the window; without a window manager, or with one that binds none
// of them, the keys reach the window and these shortcuts act.
Item {
    id: controls

    property bool canZoom: true
    property bool canMinimize: true
    // Drawn over a backdrop that stays dark in both looks (the login screen).
    property bool overDarkBackdrop: false
    readonly property var window: Window.window
    readonly property bool maximized: window && window.visibility === Window.Maximized
    readonly property bool dots: WindowButtonLayout.dots
    readonly property int buttonSize: dots ? 12 : 22

    width: parent ? parent.width - 2 * x : 0
    height: buttonSize

    function fill(alpha) {
        return overDarkBackdrop ? Qt.rgba(1, 1, 1, alpha) : Theme.fill(alpha)
    }

    // The keys' text for a button's tooltip: the first in the platform's own words.
    function keyText(kind) {
        const shortcut = kind === "close" ? closeShortcut
                                          : kind === "minimize" ? minimizeShortcut : zoomShortcut
        if (!shortcut.enabled)
            return ""
        return [shortcut.nativeText].concat(shortcut.sequences).filter(key => key !== "")
                                                                  .join(", ")
    }

    function act(kind) {
        if (kind === "close")
            controls.window.close()
        else if (kind === "minimize")
            controls.window.showMinimized()
        else if (controls.maximized)
            controls.window.showNormal()
        else
            controls.window.showMaximized()
    }

    component WindowButton: Basic.AbstractButton {
        id: button

        required property string modelData
        readonly property string kind: modelData
        readonly property color tint: kind === "close" ? "#ff5f57"
                                                       : kind === "minimize" ? "#febc2e"
                                                                             : "#28c840"
        readonly property bool allowed: kind === "close"
                                        || (kind === "minimize" ? controls.canMinimize
                                                                : controls.canZoom)
        readonly property bool lit: button.hovered || button.down
        readonly property color ink: controls.dots ? Qt.rgba(0, 0, 0, 0.6)
                                                   : controls.overDarkBackdrop
                                                     ? Qt.rgba(1, 1, 1, lit ? 0.95 : 0.7)
                                                     : lit ? Theme.label : Theme.secondaryLabel
        readonly property bool showsGlyph: !controls.dots || (button.hovered && button.allowed)

        objectName: kind === "close" ? "closeWindowButton"
                                     : kind === "minimize" ? "minimizeWindowButton"
                                                           : "zoomWindowButton"
        enabled: allowed
        // The desktop's flat buttons leave out what the window cannot do; the dots stay, grey.
        visible: controls.dots || allowed
        width: controls.buttonSize
        height: controls.buttonSize
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: kind === "close" ? qsTr("Close")
                                          : kind === "minimize" ? qsTr("Minimize")
                                                                : controls.maximized
                                                                  ? qsTr("Restore")
                                                                  : qsTr("Maximize")
        onClicked: controls.act(kind)

        // What it does, and its keys.
        readonly property string toolTipText: {
            const keys = controls.keyText(kind)
            return keys === "" ? Accessible.name : qsTr("%1 (%2)").arg(Accessible.name).arg(keys)
        }
        Basic.ToolTip.visible: hovered && allowed
        Basic.ToolTip.delay: 600
        Basic.ToolTip.text: toolTipText

        background: Rectangle {
            objectName: "windowButtonFill"
            radius: width / 2
            color: controls.dots ? (button.allowed ? (button.down ? Qt.darker(button.tint, 1.25)
                                                                  : button.tint)
                                                   : controls.fill(0.16))
                                 : button.down ? controls.fill(0.24)
                                               : button.hovered ? controls.fill(0.12)
                                                                : "transparent"
            border.width: controls.dots ? 0.5 : 0
            border.color: Qt.rgba(0, 0, 0, 0.25)
        }

        // Drawn rather than taken from the icon font, so that the strokes sit on whole pixels.
        contentItem: Item {
            objectName: "windowButtonGlyph"
            visible: button.showsGlyph
            readonly property real side: controls.dots ? 6 : 10
            readonly property real stroke: controls.dots ? 1 : 1.2

            // Close: two crossed strokes.
            Repeater {
                model: button.kind === "close" ? [45, -45] : []
                Rectangle {
                    required property int modelData
                    anchors.centerIn: parent
                    width: parent.side * 1.3
                    height: parent.stroke
                    rotation: modelData
                    antialiasing: true
                    color: button.ink
                }
            }
            // Minimise: one low stroke.
            Rectangle {
                visible: button.kind === "minimize"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: controls.dots ? 0 : 2
                width: parent.side
                height: parent.stroke
                color: button.ink
            }
            // Maximise: a square; restore: the square with another behind it.
            Rectangle {
                visible: button.kind === "maximize" && !controls.dots && controls.maximized
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: 2
                anchors.verticalCenterOffset: -2
                width: parent.side - 2
                height: width
                color: "transparent"
                border.width: parent.stroke
                border.color: button.ink
            }
            Rectangle {
                visible: button.kind === "maximize"
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: controls.maximized && !controls.dots ? -1 : 0
                anchors.verticalCenterOffset: controls.maximized && !controls.dots ? 1 : 0
                width: controls.maximized && !controls.dots ? parent.side - 2 : parent.side
                height: width
                // Hides the back square's corner, on the toolbar's colour.
                color: controls.maximized && !controls.dots
                       ? Theme.materialTint(Theme.materialContentBackground) : "transparent"
                border.width: parent.stroke
                border.color: button.ink
            }
        }
    }

    Row {
        objectName: "leadingWindowButtons"
        spacing: controls.dots ? 8 : 6
        Repeater {
            model: WindowButtonLayout.leading
            WindowButton {}
        }
    }
    Row {
        objectName: "trailingWindowButtons"
        anchors.right: parent.right
        spacing: controls.dots ? 8 : 6
        Repeater {
            model: WindowButtonLayout.trailing
            WindowButton {}
        }
    }

    // The keys of the buttons. On Linux desktops: Ctrl+W and Alt+F4 to close (spelt out, as
    // StandardKey.Close is Ctrl+F4 first where Qt falls back to the Windows key table),
    // Super+Down or Alt+F9 to minimise, Super+Up or Alt+F10 to maximise and restore; on macOS
    // Cmd+W and Cmd+M.
    Shortcut {
        id: closeShortcut
        objectName: "closeWindowShortcut"
        sequence: "Ctrl+W"
        sequences: controls.dots ? [] : ["Alt+F4"]
        enabled: controls.window !== null
        onActivated: controls.act("close")
    }
    Shortcut {
        id: minimizeShortcut
        objectName: "minimizeWindowShortcut"
        sequence: controls.dots ? "Ctrl+M" : "Meta+Down"
        sequences: controls.dots ? [] : ["Alt+F9"]
        enabled: controls.window !== null && controls.canMinimize
        onActivated: controls.act("minimize")
    }
    Shortcut {
        id: zoomShortcut
        objectName: "zoomWindowShortcut"
        sequence: "Meta+Up"
        sequences: ["Alt+F10"]
        enabled: controls.window !== null && controls.canZoom && !controls.dots
        onActivated: controls.act("maximize")
    }
}
