// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Styles

// A translucent material behind content. Blending within the window, it blurs the part of
// `backdrop` that lies beneath it and tints that; blending behind the window, where no
// compositor shows the desktop through, it draws the material's tint alone.
Item {
    id: view

    property int material: Theme.materialContentBackground
    property int blendingMode: Theme.blendWithinWindow
    property real cornerRadius: 0
    // What lies beneath within the window; null draws the tint alone.
    property Item backdrop: null
    property real blurRadius: 32

    readonly property bool blursBackdrop: blendingMode === Theme.blendWithinWindow
                                          && backdrop !== null

    Loader {
        anchors.fill: parent
        active: view.blursBackdrop
        sourceComponent: BackdropBlur {
            view: view
            backdrop: view.backdrop
            cornerRadius: view.cornerRadius
            blurRadius: view.blurRadius
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: view.cornerRadius
        color: Theme.materialTint(view.material)
    }
}
