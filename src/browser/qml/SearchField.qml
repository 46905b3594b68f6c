// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quorvel.Styles

// The toolbar's search field.
Basic.TextField {
    id: field

    objectName: "searchField"
    placeholderText: qsTr("Search Files")
    placeholderTextColor: Theme.tertiaryLabel
    color: Theme.label
    font.family: Theme.fontFamily
    font.pixelSize: Theme.textSize(13)
    leftPadding: 28
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    selectByMouse: true

    background: Rectangle {
        radius: 7
        color: Theme.fill(field.activeFocus ? 0.1 : 0.06)
        border.width: 1
        border.color: field.activeFocus ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.7)
                                        : Theme.fill(0.08)
        SymbolIcon {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            name: "magnifyingglass"
            size: 14
            color: Theme.secondaryLabel
        }
    }
}
