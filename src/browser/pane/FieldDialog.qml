// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel.Styles

// An alert with one text field and two buttons, "Cancel" and the action; either closes it. It is
// open while `shown` holds; the field shows `text` and reports each edit, and the owner decides
// what the buttons do. Return presses the action, Escape cancels.
Dialog {
    id: dialog

    property bool shown: false
    property string placeholder
    property string text
    property string acceptText

    signal textEdited(string value)
    signal confirmed()
    signal cancelled()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.NoAutoClose
    width: Theme.controlSize(300)
    padding: 18
    topPadding: 18

    onShownChanged: shown ? open() : close()
    onOpened: field.forceActiveFocus()

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.35)
    }

    background: Rectangle {
        radius: 12
        color: Theme.materialTint(Theme.materialPopover)
        border.color: Theme.fill(0.12)
    }

    header: null

    contentItem: ColumnLayout {
        spacing: 14

        Text {
            objectName: dialog.objectName + "Title"
            Layout.alignment: Qt.AlignHCenter
            text: dialog.title
            font.pixelSize: Theme.textSize(13)
            font.bold: true
            color: Theme.label
        }

        TextField {
            id: field
            objectName: dialog.objectName + "Field"
            Accessible.role: Accessible.EditableText
            Accessible.name: dialog.placeholder
            Layout.fillWidth: true
            text: dialog.text
            placeholderText: dialog.placeholder
            placeholderTextColor: Theme.tertiaryLabel
            color: Theme.label
            font.pixelSize: Theme.textSize(13)
            selectByMouse: true
            onTextEdited: dialog.textEdited(text)
            Keys.onReturnPressed: dialog.confirmed()
            Keys.onEnterPressed: dialog.confirmed()
            Keys.onEscapePressed: dialog.cancelled()
            background: Rectangle {
                implicitHeight: Theme.controlSize(26)
                radius: 5
                color: Theme.fill(0.08)
                border.color: field.activeFocus ? Theme.accent : Theme.separator
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            DialogButton {
                objectName: dialog.objectName + "Cancel"
                text: qsTr("Cancel")
                onClicked: dialog.cancelled()
            }

            DialogButton {
                objectName: dialog.objectName + "Accept"
                text: dialog.acceptText
                prominent: true
                onClicked: dialog.confirmed()
            }
        }
    }

    component DialogButton: Button {
        id: button

        property bool prominent: false

        Accessible.role: Accessible.Button
        Accessible.name: text

        Layout.fillWidth: true
        implicitHeight: Theme.controlSize(28)
        font.pixelSize: Theme.textSize(13)
        contentItem: Text {
            text: button.text
            font: button.font
            color: button.prominent ? Theme.textOnAccent : Theme.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 6
            color: button.prominent ? (button.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent)
                                    : Theme.fill(button.down ? 0.2 : 0.12)
        }
    }
}
