// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Styles

// The grid's sharing badge: a white "person.2.fill" at 0.15 of the icon on an accent circle.
Rectangle {
    id: badge
    objectName: "sharingBadge"

    property real iconSize: 80
    readonly property real symbolSize: 0.15 * iconSize

    width: symbolSize + 2 * 0.07 * iconSize
    height: width
    radius: width / 2
    color: Theme.accent

    SymbolIcon {
        anchors.centerIn: parent
        name: "person.2.fill"
        size: badge.symbolSize
        followsText: false
        color: "white"
    }
}
