// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Styles

// A system symbol by name, drawn from the bundled icon font.
Text {
    id: icon

    property string name
    property real size: 13

    text: Symbols.glyph(name)
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.label
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
