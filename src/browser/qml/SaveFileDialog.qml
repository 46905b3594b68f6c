// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Dialogs
import Quorvel.Core
import Quorvel.Styles

// The platform's dialogs for the window's downloads: the save dialog opens for each request of
// the download manager with the suggested name filled in and reports the file chosen; several
// downloads at once ask for one folder. Choosing a file that exists, or a download into a folder
// that holds one of its name, asks before it is replaced.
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

    // A click beside the dialog neither cancels the download nor reaches the window.
    DialogModality {
        objectName: "saveFileDialogModality"
        dialog: dialog
    }

    FolderDialog {
        id: folderDialog

        objectName: "downloadFolderDialog"
        title: qsTr("Download To")
        modality: Qt.ApplicationModal
        currentFolder: root.saveDialog ? root.saveDialog.folder : ""
        onAccepted: root.saveDialog.accept(selectedFolder)
        onRejected: root.saveDialog.reject()
    }

    DialogModality {
        objectName: "downloadFolderDialogModality"
        dialog: folderDialog
    }

    // Opened from the event loop, after the request that raised it has been answered by
    // anyone else who could.
    function openIfPending() {
        if (!saveDialog || !saveDialog.pending || saveDialog.replacing)
            return
        if (saveDialog.kind === "file" && !dialog.visible) {
            dialog.selectedFile = saveDialog.suggestedFile
            dialog.open()
        } else if (saveDialog.kind === "folder" && !folderDialog.visible) {
            folderDialog.open()
        }
    }

    Connections {
        target: root.saveDialog
        function onPendingChanged() {
            Qt.callLater(root.openIfPending)
        }
        function onChooseAgain() {
            Qt.callLater(root.openIfPending)
        }
    }

    QuestionDialog {
        objectName: "replaceQuestion"
        title: qsTr("Replace “%1”?").arg(root.saveDialog ? root.saveDialog.replacingName : "")
        message: qsTr("“%1” already exists. Do you want to replace it?")
                 .arg(root.saveDialog ? root.saveDialog.replacingName : "")
        acceptText: qsTr("Replace")
        shown: root.saveDialog ? root.saveDialog.replacing : false
        onConfirmed: root.saveDialog.confirmReplace(true)
        onCancelled: root.saveDialog.confirmReplace(false)
    }
}
