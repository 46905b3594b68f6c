// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Qt5Compat.GraphicalEffects

// The blurred part of the backdrop that lies beneath a VisualEffectView blending within the
// window, clipped to its corner radius. A file of its own, loaded by URL, so that the shader
// effects' module loads only for a view that blurs.
Item {
    id: clip
    objectName: "backdropBlur"

    // The VisualEffectView this blurs for; its backdrop, corner and blur radius.
    property Item view: null
    readonly property Item backdrop: view ? view.backdrop : null
    readonly property real cornerRadius: view ? view.cornerRadius : 0
    readonly property real blurRadius: view ? view.blurRadius : 0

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
        sourceRect: clip.view && clip.backdrop
                    ? clip.view.mapToItem(clip.backdrop, 0, 0, clip.view.width, clip.view.height)
                    : Qt.rect(0, 0, 0, 0)
        // Blurred content loses nothing at half resolution and costs a quarter.
        textureSize: Qt.size(Math.max(1, clip.width / 2), Math.max(1, clip.height / 2))
    }

    FastBlur {
        anchors.fill: parent
        source: beneath
        radius: clip.blurRadius / 2
    }
}
