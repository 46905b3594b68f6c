pragma Singleton
import QtQuick

// Colours, fonts and the material tints of the dark look the application draws in.
QtObject {
    // The accent and the named system colours, in their dark-appearance values.
    readonly property color accent: "#0a84ff"
    readonly property color blue: "#0a84ff"
    readonly property color purple: "#bf5af2"
    readonly property color cyan: "#64d2ff"
    readonly property color indigo: "#5e5ce6"
    readonly property color red: "#ff453a"
    readonly property color green: "#30d158"

    readonly property color label: Qt.rgba(1, 1, 1, 0.88)
    readonly property color secondaryLabel: Qt.rgba(235 / 255, 235 / 255, 245 / 255, 0.6)
    readonly property color tertiaryLabel: Qt.rgba(235 / 255, 235 / 255, 245 / 255, 0.3)
    readonly property color separator: Qt.rgba(1, 1, 1, 0.1)
    readonly property color windowBackground: "#1e1e20"

    readonly property string fontFamily: Qt.application.font.family
    // Text grows with the application font: sizes are written for a 13-pixel body text and
    // scaled by how much larger the user's font is (a larger system font, or 1.5x text), never
    // below the written size. QT_SCALE_FACTOR and high-DPI screens scale the pixels themselves.
    readonly property real textScale: {
        const f = Qt.application.font
        const pixels = f.pixelSize > 0 ? f.pixelSize : f.pointSize * 96 / 72
        return Math.max(1, pixels / 13)
    }
    function textSize(designPixels) {
        return Math.round(designPixels * textScale)
    }
    readonly property string iconFamily: iconFont.status === FontLoader.Ready ? iconFont.name
                                                                              : "Material Icons"
    readonly property FontLoader iconFont: FontLoader {
        source: Qt.resolvedUrl("fonts/MaterialIcons-Regular.ttf")
    }

    // Raw values of the platform's window materials, as the views name them.
    readonly property int materialSidebar: 7
    readonly property int materialPopover: 6
    readonly property int materialHudWindow: 13
    readonly property int materialFullScreenUI: 15
    readonly property int materialContentBackground: 18
    // Not a window material but the toolkit's thinnest translucent fill.
    readonly property int materialUltraThin: 1000

    readonly property int blendBehindWindow: 0
    readonly property int blendWithinWindow: 1

    // The tint each material shows on a display without a compositor, and over what it blurs.
    function materialTint(material) {
        switch (material) {
        case materialSidebar: return Qt.rgba(0.16, 0.16, 0.18, 0.96)
        case materialPopover: return Qt.rgba(0.17, 0.17, 0.19, 1.0)
        case materialHudWindow: return Qt.rgba(0.12, 0.12, 0.13, 0.82)
        case materialFullScreenUI: return Qt.rgba(0.10, 0.11, 0.17, 1.0)
        case materialContentBackground: return Qt.rgba(0.115, 0.115, 0.125, 0.94)
        case materialUltraThin: return Qt.rgba(0.55, 0.57, 0.68, 0.22)
        default: return Qt.rgba(0.15, 0.15, 0.17, 0.95)
        }
    }
}
