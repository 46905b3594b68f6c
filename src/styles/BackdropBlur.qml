// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Qt5Compat.GraphicalEffects

// The blurred part of `backdrop` that lies beneath `view`, clipped to `cornerRadius`: the
// material of a VisualEffectView that blends within the window. A file of its own, so that the
// shader effects' module loads only for a view that blurs.
Item {
    id: clip

    required property Item view
    required property Item backdrop
    required property real cornerRadius
    required property real blurRadius

    layer.enabled: clip.cornerRadius > 0
    layer.effect: OpacityMask {
        maskSource: Rectangle {
            width: clip.width
            height: clip.height
            radius: clip.cornerRadius
        }
    }

    ShaderEffectSource {
        id: beneath
        anchors.fill: parent
        visible: false
        sourceItem: clip.backdrop
        live: true
        recursive: false
        // The area of the backdrop under the view, in the backdrop's coordinates.
        sourceRect: clip.view.mapToItem(clip.backdrop, 0, 0, clip.view.width, clip.view.height)
        // Blurred content loses nothing at half resolution and costs a quarter.
        textureSize: Qt.size(Math.max(1, clip.width / 2), Math.max(1, clip.height / 2))
    }

    FastBlur {
        anchors.fill: parent
        source: beneath
        radius: clip.blurRadius / 2
    }
}
