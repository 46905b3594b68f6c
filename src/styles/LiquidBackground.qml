// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Styles

// The login screen's background: slowly drifting coloured light over the full-screen material.
// Each blob is blurred once, ahead of time (GlowBlob); a step only moves the four of them, and
// the canvas draws the material and the blobs into one small texture that the frame scales up.
Item {
    id: background

    property real cornerRadius: 0
    // Animation phase in radians, 0 at creation; one turn every 22 seconds.
    property real phase: 0
    property bool running: true
    readonly property var blobs: [
        { x: 0.15, y: 0.25, color: Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.28) },
        { x: 0.8, y: 0.65, color: Qt.rgba(Theme.purple.r, Theme.purple.g, Theme.purple.b, 0.22) },
        { x: 0.5, y: 0.85, color: Qt.rgba(Theme.cyan.r, Theme.cyan.g, Theme.cyan.b, 0.18) },
        { x: 0.7, y: 0.15, color: Qt.rgba(Theme.indigo.r, Theme.indigo.g, Theme.indigo.b, 0.16) }
    ]

    // The full-screen material with its 10% shade over it, composited ahead of time into one
    // colour, so that the window is filled once instead of twice.
    readonly property color tint: Theme.materialTint(Theme.materialFullScreenUI)
    readonly property real shade: 0.1

    readonly property real materialAlpha: shade + tint.a * (1 - shade)
    readonly property color material: Qt.rgba(tint.r * tint.a * (1 - shade) / materialAlpha,
                                              tint.g * tint.a * (1 - shade) / materialAlpha,
                                              tint.b * tint.a * (1 - shade) / materialAlpha,
                                              materialAlpha)

    // Rounded corners need the full resolution; square ones come with the canvas's texture.
    Rectangle {
        anchors.fill: parent
        visible: background.cornerRadius > 0
        radius: background.cornerRadius
        color: background.material
    }

    GlowCanvas {
        id: canvas
        objectName: "liquidCanvas"
        anchors.fill: parent
        fill: background.cornerRadius > 0 ? "transparent" : background.material
        textureScale: 8

        Repeater {
            model: background.blobs

            GlowBlob {
                required property var modelData
                required property int index
                // The centre wanders up to 55 points around the blob's home point.
                readonly property real centreX: modelData.x * canvas.width
                                                + 55 * Math.sin(9 * modelData.x + background.phase)
                readonly property real centreY: modelData.y * canvas.height
                                                + 55 * Math.cos(9 * modelData.y + 0.8 * background.phase)

                objectName: "blob" + (index + 1)
                // The canvas draws the blob; the item itself only carries its image and place.
                opacity: 0
                color: modelData.color
                diameter: 380
                // Filters added to the canvas stay for the rest of the pass: blob k sees k.
                filterCount: index + 1
                filterRadius: 70
                finalRadius: 20
                x: centreX - width / 2
                y: centreY - height / 2
                z: index
            }
        }
    }

    // One turn every 22 seconds at constant speed, stepped rather than animated per display
    // frame. A blob's centre moves at most 55·2π/22 ≈ 15.7 points a second, and its edge is
    // blurred by 70 points or more, where its light falls by at most 0.28/(70·√(2π)) ≈ 0.0016 of
    // full scale, 0.4 of a level of 255, per point: a quarter second's step of 4 points changes
    // a pixel by less than two levels, a drift the eye cannot tell from a continuous one, and
    // under software rendering every step is a whole-window frame.
    property real stepsPerSecond: 4
    property double startedAt: 0

    Timer {
        interval: 1000 / background.stepsPerSecond
        repeat: true
        // Light drifts only where someone is looking: a window in the background or minimised
        // keeps its last step and costs nothing until it is brought forward again.
        running: background.running && background.visible && background.Window.active
        onRunningChanged: if (running) background.startedAt = Date.now() - background.phase / (2 * Math.PI) * 22000
        onTriggered: background.phase = ((Date.now() - background.startedAt) % 22000) / 22000 * 2 * Math.PI
    }
}
