// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Qt5Compat.GraphicalEffects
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

    Item {
        id: clip
        anchors.fill: parent
        visible: view.blursBackdrop
        layer.enabled: view.blursBackdrop && view.cornerRadius > 0
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: clip.width
                height: clip.height
                radius: view.cornerRadius
            }
        }

        ShaderEffectSource {
            id: beneath
            anchors.fill: parent
            visible: false
            sourceItem: view.blursBackdrop ? view.backdrop : null
            live: true
            recursive: false
            // The area of the backdrop under this view, in the backdrop's coordinates.
            sourceRect: view.blursBackdrop
                        ? view.mapToItem(view.backdrop, 0, 0, view.width, view.height)
                        : Qt.rect(0, 0, 0, 0)
            // Blurred content loses nothing at half resolution and costs a quarter.
            textureSize: Qt.size(Math.max(1, view.width / 2), Math.max(1, view.height / 2))
        }

        FastBlur {
            anchors.fill: parent
            source: beneath
            radius: view.blurRadius / 2
            visible: view.blursBackdrop
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: view.cornerRadius
        color: Theme.materialTint(view.material)
    }
}
