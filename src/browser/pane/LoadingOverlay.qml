// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Styles

// The spinner over the content while a listing loads, fading in and out.
Item {
    id: overlay
    objectName: "loadingOverlay"

    property bool shown: false

    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Loading")

    width: 80
    height: 80
    opacity: shown ? 1 : 0
    visible: opacity > 0

    Behavior on opacity {
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    VisualEffectView {
        anchors.fill: parent
        material: Theme.materialHudWindow
        blendingMode: Theme.blendWithinWindow
        cornerRadius: 14
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: overlay.visible
        width: 40
        height: 40
        padding: 0
        palette.dark: "white"
        // Its own role is one screen readers do not know: the overlay says what it shows.
        Accessible.ignored: true
    }
}
