// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Styles

// The accent ring round a control while the keyboard is on it. Placed inside the control;
// `radius` follows the control's shape.
Rectangle {
    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -2
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
    visible: parent && parent.visualFocus === true
}
