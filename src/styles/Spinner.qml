// SPDX-License-Identifier: Apache-2.0
import QtQuick

// A small activity spinner in one colour: an open ring turning at a steady pace.
Item {
    id: spinner

    property color color: "white"
    property bool running: true
    property real lineWidth: 2

    implicitWidth: 18
    implicitHeight: 18

    Canvas {
        id: ring
        anchors.fill: parent
        renderStrategy: Canvas.Cooperative
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = spinner.lineWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = spinner.color
            const r = Math.min(width, height) / 2 - spinner.lineWidth
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }

    onColorChanged: ring.requestPaint()

    RotationAnimator {
        target: ring
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: spinner.running && spinner.visible
    }
}
