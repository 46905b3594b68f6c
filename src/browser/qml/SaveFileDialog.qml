import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Quorvel.Core
import Quorvel.Styles

// The platform's save dialog for the window's downloads: it opens for each request of the
// download manager with the suggested name filled in, and reports the file chosen. Choosing a
// file that exists asks before it is replaced.
Item {
    id: root

    required property QmlSaveDialog saveDialog

    anchors.fill: parent

    FileDialog {
        id: dialog

        objectName: "saveFileDialog"
        title: qsTr("Save As")
        fileMode: FileDialog.SaveFile
        acceptLabel: qsTr("Save")
        modality: Qt.ApplicationModal
        // The question below is the one place that asks, whichever dialog the platform gives.
        options: FileDialog.DontConfirmOverwrite
        nameFilters: [qsTr("All files (*)")]
        currentFolder: root.saveDialog ? root.saveDialog.folder : ""
        onAccepted: root.saveDialog.accept(selectedFile, currentFolder)
        onRejected: root.saveDialog.reject()
    }

    // Opened from the event loop, after the request that raised it has been answered by
    // anyone else who could.
    function openIfPending() {
        if (!saveDialog || !saveDialog.pending || dialog.visible || saveDialog.replacing)
            return
        dialog.selectedFile = saveDialog.suggestedFile
        dialog.open()
    }

    Connections {
        target: root.saveDialog
        function onPendingChanged() {
            Qt.callLater(root.openIfPending)
        }
        function onChooseAgain() {
            Qt.callLater(root.openIfPending)
        }
        function onReplacingChanged() {
            if (root.saveDialog.replacing)
                replaceQuestion.open()
            else
                replaceQuestion.close()
        }
    }

    Dialog {
        id: replaceQuestion

        objectName: "replaceQuestion"
        anchors.centerIn: parent
        width: 400
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: qsTr("Replace File")
        onAccepted: root.saveDialog.confirmReplace(true)
        onRejected: root.saveDialog.confirmReplace(false)

        Label {
            objectName: "replaceQuestionText"
            text: qsTr("“%1” already exists. Do you want to replace it?")
                  .arg(root.saveDialog ? root.saveDialog.replacingName : "")
            wrapMode: Text.Wrap
            width: replaceQuestion.availableWidth
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        footer: DialogButtonBox {
            Button {
                objectName: "replaceQuestionCancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                Accessible.role: Accessible.Button
                Accessible.name: text
            }
            Button {
                objectName: "replaceQuestionReplace"
                text: qsTr("Replace")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                Accessible.role: Accessible.Button
                Accessible.name: text
            }
        }
    }
}
