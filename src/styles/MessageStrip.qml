// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel.Styles

// A non-modal strip that says what failed, in plain words, with the actions that make sense:
// Retry, "Sign In Again" and a close button. It takes no space while it has nothing to say.
Rectangle {
    id: strip

    property string text
    property bool canRetry: false
    property bool offersSignIn: false
    // Narrow places (the sidebar) stack the buttons under the text.
    property bool compact: false

    signal retryClicked
    signal signInClicked
    signal dismissClicked

    visible: text !== ""
    implicitHeight: visible ? layout.implicitHeight + 16 : 0
    color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.16)
    border.color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.45)
    radius: 6

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    component StripButton: Button {
        id: button
        font.family: Theme.fontFamily
        font.pixelSize: 12
        Accessible.role: Accessible.Button
        Accessible.name: text
        contentItem: Text {
            text: button.text
            font: button.font
            color: Theme.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 24
            radius: 5
            color: button.down ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(1, 1, 1, 0.12)
        }
    }

    GridLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 8
        columns: strip.compact ? 1 : 2
        columnSpacing: 10
        rowSpacing: 6

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            SymbolIcon {
                name: "exclamationmark.triangle.fill"
                size: 14
                color: Theme.red
                Layout.alignment: Qt.AlignTop
            }
            Text {
                objectName: "messageStripText"
                text: strip.text
                color: Theme.label
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 12
                Layout.fillWidth: true
            }
        }

        RowLayout {
            spacing: 6
            Layout.alignment: strip.compact ? Qt.AlignLeft : Qt.AlignRight

            StripButton {
                objectName: "messageStripRetry"
                visible: strip.canRetry
                text: qsTr("Retry")
                onClicked: strip.retryClicked()
            }
            StripButton {
                objectName: "messageStripSignIn"
                visible: strip.offersSignIn
                text: qsTr("Sign In Again")
                onClicked: strip.signInClicked()
            }
            StripButton {
                objectName: "messageStripDismiss"
                text: qsTr("Dismiss")
                onClicked: strip.dismissClicked()
            }
        }
    }
}
