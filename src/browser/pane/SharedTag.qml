// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Styles

// The "Shared" badge of a list row.
Rectangle {
    id: tag
    objectName: "sharedTag"

    // On a selected row the blue would vanish into the highlight.
    property bool accented: false
    readonly property color ink: accented ? "white" : Theme.blue

    implicitWidth: content.implicitWidth + 12
    implicitHeight: content.implicitHeight + 4
    radius: 4
    color: accented ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.1)

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "person.2.fill"
            size: 11
            color: tag.ink
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Shared")
            font.pixelSize: Theme.textSize(10)
            font.bold: true
            color: tag.ink
        }
    }
}
