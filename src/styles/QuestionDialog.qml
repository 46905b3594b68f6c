// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel.Styles

// An alert that asks before something that cannot be taken back: a title, a sentence and two
// buttons, "Cancel" and the action (red when it destroys). It is open while `shown` holds; the
// owner decides what the buttons do. Escape cancels.
Dialog {
    id: dialog

    property bool shown: false
    property string message
    property string acceptText
    property bool destructive: true

    signal confirmed()
    signal cancelled()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.NoAutoClose
    width: Theme.controlSize(340)
    padding: 18
    topPadding: 18

    onShownChanged: shown ? open() : close()
    onOpened: cancelButton.forceActiveFocus()

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.35)
    }

    background: Rectangle {
        radius: 12
        color: Theme.materialTint(Theme.materialPopover)
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }

    header: null

    contentItem: ColumnLayout {
        spacing: 12
        Keys.onEscapePressed: dialog.cancelled()

        Text {
            objectName: dialog.objectName + "Title"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: dialog.title
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.textSize(13)
            font.bold: true
            color: Theme.label
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            objectName: dialog.objectName + "Text"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: dialog.message
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.textSize(12)
            color: Theme.secondaryLabel
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 10

            QuestionButton {
                id: cancelButton
                objectName: dialog.objectName + "Cancel"
                text: qsTr("Cancel")
                onClicked: dialog.cancelled()
            }

            QuestionButton {
                objectName: dialog.objectName + "Accept"
                text: dialog.acceptText
                tint: dialog.destructive ? Theme.red : Theme.accent
                onClicked: dialog.confirmed()
            }
        }
    }

    component QuestionButton: Button {
        id: button

        property color tint: "transparent"

        Layout.fillWidth: true
        implicitHeight: Theme.controlSize(28)
        font.family: Theme.fontFamily
        font.pixelSize: Theme.textSize(13)
        Accessible.role: Accessible.Button
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: Text {
            text: button.text
            font: button.font
            // Tinted buttons carry white text; the plain one follows the look, or it vanishes
            // on the light dialog.
            color: button.tint.a > 0 ? "white" : Theme.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 6
            border.color: button.activeFocus ? Theme.accent : "transparent"
            color: button.tint.a > 0 ? (button.down ? Qt.darker(button.tint, 1.2) : button.tint)
                                     : Theme.fill(button.down ? 0.2 : 0.12)
        }
    }
}
