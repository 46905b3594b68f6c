// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Styles

// A system symbol by name, drawn from the bundled icon font. Its size follows the text size,
// unless it is drawn to the measure of a picture (a file's icon, its badge).
Text {
    id: icon

    property string name
    property real size: 13
    property bool followsText: true

    text: Symbols.glyph(name)
    font.family: Theme.iconFamily
    font.pixelSize: followsText ? Theme.controlSize(size) : size
    color: Theme.label
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
