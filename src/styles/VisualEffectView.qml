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

    // By URL rather than as a component, so that a view that only tints never loads the shader
    // effects' module.
    Loader {
        anchors.fill: parent
        source: view.blursBackdrop ? "BackdropBlur.qml" : ""
        onLoaded: item.view = view
    }

    Rectangle {
        anchors.fill: parent
        radius: view.cornerRadius
        color: Theme.materialTint(view.material)
    }
}
