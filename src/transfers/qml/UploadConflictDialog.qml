// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel.Core
import Quorvel.Styles

// The question an upload asks before it would replace an entry of the drive: "Replace",
// "Keep Both" or "Skip", and for a batch with several taken names "Apply to all". It is open
// while the planner asks; every answer goes back to the planner. Escape skips, the choice that
// loses nothing.
Dialog {
    id: dialog
    objectName: "uploadConflictDialog"

    required property UploadPlanner planner

    readonly property string folderName: planner.conflictFolder === ""
                                         ? qsTr("My Drive")
                                         : planner.conflictFolder.split("/").pop()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.NoAutoClose
    width: Math.min(Theme.controlSize(340), (parent ? parent.width : 340) - 16)
    padding: 16

    property bool shown: planner.isAsking
    onShownChanged: {
        if (shown) {
            open()
        } else {
            applyToAll.checked = false
            close()
        }
    }
    // A question may already be open when the view that shows it is made.
    Component.onCompleted: if (shown) open()
    onOpened: replaceButton.forceActiveFocus()

    function choose(choice) {
        planner.answer(choice, planner.offersApplyToAll && applyToAll.checked)
    }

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
        spacing: 12
        Keys.onEscapePressed: dialog.choose(UploadPlanner.Skip)

        Text {
            objectName: "uploadConflictTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("“%1” already exists in “%2”.").arg(dialog.planner.conflictName)
                                                     .arg(dialog.folderName)
            font.pixelSize: Theme.textSize(13)
            font.bold: true
            color: Theme.label
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            objectName: "uploadConflictText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.planner.conflictCount > 1
                  ? qsTr("%n items of this upload have names that are already taken. Replace the drive's item, keep both, or skip this one?", "", dialog.planner.conflictCount)
                  : qsTr("Replace the drive's item, keep both, or skip this one?")
            font.pixelSize: Theme.textSize(12)
            color: Theme.secondaryLabel
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        CheckBox {
            id: applyToAll
            objectName: "uploadConflictApplyToAll"
            visible: dialog.planner.offersApplyToAll
            text: qsTr("Apply to all")
            font.pixelSize: Theme.textSize(12)
            Accessible.role: Accessible.CheckBox
            Accessible.name: text
            contentItem: Text {
                leftPadding: applyToAll.indicator.width + applyToAll.spacing
                text: applyToAll.text
                font: applyToAll.font
                color: Theme.label
                verticalAlignment: Text.AlignVCenter
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ChoiceButton {
                objectName: "uploadConflictSkip"
                text: qsTr("Skip")
                onClicked: dialog.choose(UploadPlanner.Skip)
            }

            ChoiceButton {
                objectName: "uploadConflictKeepBoth"
                text: qsTr("Keep Both")
                onClicked: dialog.choose(UploadPlanner.KeepBoth)
            }

            ChoiceButton {
                id: replaceButton
                objectName: "uploadConflictReplace"
                text: qsTr("Replace")
                prominent: true
                onClicked: dialog.choose(UploadPlanner.Replace)
            }
        }
    }

    component ChoiceButton: Button {
        id: button

        property bool prominent: false

        Layout.fillWidth: true
        implicitHeight: Theme.controlSize(28)
        font.pixelSize: Theme.textSize(12)
        Accessible.role: Accessible.Button
        Accessible.name: text
        Keys.onEscapePressed: dialog.choose(UploadPlanner.Skip)
        contentItem: Text {
            text: button.text
            font: button.font
            color: button.prominent ? Theme.textOnAccent : Theme.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 6
            color: button.prominent ? (button.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent)
                                    : Theme.fill(button.down ? 0.2 : 0.12)
            border.color: button.activeFocus ? Theme.accent : "transparent"
        }
    }
}
