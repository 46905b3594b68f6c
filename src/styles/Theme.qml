// SPDX-License-Identifier: Apache-2.0
pragma Singleton
import QtQuick
import Quorvel.Styles

// Colours, fonts and the material tints of the application's two looks, dark and light; which
// one is drawn follows ColorScheme (the user's setting, else the desktop's scheme).
QtObject {
    id: theme

    readonly property bool dark: ColorScheme.dark

    // The accent and the named system colours. The accent fills what is selected, under white
    // text; accentText is the accent as text or symbol on the window's own backgrounds.
    readonly property color accent: dark ? "#0a6cdf" : "#0062cc"
    readonly property color accentText: dark ? "#4aa3ff" : "#0062cc"
    readonly property color blue: dark ? "#0a84ff" : "#007aff"
    readonly property color purple: dark ? "#bf5af2" : "#af52de"
    readonly property color cyan: dark ? "#64d2ff" : "#32ade6"
    readonly property color indigo: dark ? "#5e5ce6" : "#5856d6"
    readonly property color red: dark ? "#ff6961" : "#c4000f"
    readonly property color orange: dark ? "#ff9f0a" : "#c93400"
    readonly property color green: dark ? "#30d158" : "#248a3d"
    // Text and symbols on the accent's fill.
    readonly property color textOnAccent: "white"

    readonly property color label: dark ? Qt.rgba(1, 1, 1, 0.88) : Qt.rgba(0, 0, 0, 0.85)
    readonly property color secondaryLabel: dark ? Qt.rgba(235 / 255, 235 / 255, 245 / 255, 0.6)
                                                 : Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.78)
    readonly property color tertiaryLabel: dark ? Qt.rgba(235 / 255, 235 / 255, 245 / 255, 0.55)
                                                : Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.76)
    readonly property color separator: dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
    readonly property color windowBackground: dark ? "#1e1e20" : "#f5f5f7"

    // A faint fill over the window's backgrounds (hover, pressed, stripes, tracks): white on the
    // dark look, black on the light one, at `alpha`.
    function fill(alpha) {
        return dark ? Qt.rgba(1, 1, 1, alpha) : Qt.rgba(0, 0, 0, alpha)
    }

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
    // Control heights, icon sizes and the room round them grow with the text, so that a larger
    // text never makes a control tighter round its label; written for 13-pixel text like the
    // font sizes, and the same as written at the usual size.
    function controlSize(designPixels) {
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
    // The login screen's own materials (full-screen and ultra-thin) stay dark in both looks:
    // its white text is drawn on them.
    function materialTint(material) {
        switch (material) {
        case materialSidebar: return dark ? Qt.rgba(0.16, 0.16, 0.18, 0.96)
                                          : Qt.rgba(0.91, 0.91, 0.93, 0.96)
        case materialPopover: return dark ? Qt.rgba(0.17, 0.17, 0.19, 1.0)
                                          : Qt.rgba(0.97, 0.97, 0.98, 1.0)
        case materialHudWindow: return dark ? Qt.rgba(0.12, 0.12, 0.13, 0.82)
                                            : Qt.rgba(0.98, 0.98, 0.99, 0.86)
        case materialFullScreenUI: return Qt.rgba(0.10, 0.11, 0.17, 1.0)
        case materialContentBackground: return dark ? Qt.rgba(0.115, 0.115, 0.125, 0.94)
                                                    : Qt.rgba(1, 1, 1, 0.94)
        case materialUltraThin: return Qt.rgba(0.55, 0.57, 0.68, 0.22)
        default: return dark ? Qt.rgba(0.15, 0.15, 0.17, 0.95) : Qt.rgba(0.95, 0.95, 0.96, 0.95)
        }
    }

    // Every colour the views draw text in, with the backgrounds it is drawn on: what the
    // contrast check of both looks reads. A background is a material over the window's colour.
    readonly property var textRoles: [
        { role: "label", color: label, on: windowMaterials },
        { role: "secondaryLabel", color: secondaryLabel, on: windowMaterials },
        { role: "tertiaryLabel", color: tertiaryLabel, on: windowMaterials },
        { role: "accentText", color: accentText, on: windowMaterials },
        { role: "red", color: red, on: windowMaterials },
        { role: "textOnAccent", color: textOnAccent, on: [accent] }
    ]
    readonly property var windowMaterials: [
        windowBackground,
        materialTint(materialSidebar),
        materialTint(materialPopover),
        materialTint(materialHudWindow),
        materialTint(materialContentBackground)
    ]
}
