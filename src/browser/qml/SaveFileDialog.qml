import QtQuick
import QtQuick.Dialogs
import Quorvel.Core

// The platform's save dialog for the window's downloads: it opens for each request of the
// download manager with the suggested name filled in, and reports the file chosen.
FileDialog {
    id: dialog

    required property QmlSaveDialog saveDialog

    objectName: "saveFileDialog"
    title: "Save As"
    fileMode: FileDialog.SaveFile
    nameFilters: ["All files (*)"]
    currentFolder: saveDialog ? saveDialog.folder : ""
    onAccepted: saveDialog.accept(selectedFile)
    onRejected: saveDialog.reject()

    // Opened from the event loop, after the request that raised it has been answered by
    // anyone else who could.
    function openIfPending() {
        if (!saveDialog || !saveDialog.pending || saveDialog.kind !== "file" || visible)
            return
        selectedFile = saveDialog.suggestedFile
        open()
    }

    readonly property Connections requests: Connections {
        target: dialog.saveDialog
        function onPendingChanged() {
            Qt.callLater(dialog.openIfPending)
            Qt.callLater(dialog.openOthersIfPending)
        }
    }

    function openOthersIfPending() {
        if (!saveDialog || !saveDialog.pending)
            return
        if (saveDialog.kind === "folder" && !folderDialog.visible)
            folderDialog.open()
        else if (saveDialog.kind === "replace" && !replaceDialog.visible)
            replaceDialog.open()
    }

    // Several downloads at once go into one folder.
    readonly property FolderDialog folderDialog: FolderDialog {
        objectName: "downloadFolderDialog"
        title: qsTr("Download To")
        currentFolder: dialog.saveDialog ? dialog.saveDialog.folder : ""
        onAccepted: dialog.saveDialog.accept(selectedFolder)
        onRejected: dialog.saveDialog.reject()
    }

    readonly property MessageDialog replaceDialog: MessageDialog {
        objectName: "replaceDialog"
        title: qsTr("Replace File")
        text: dialog.saveDialog ? qsTr("\u201c%1\u201d already exists. Replace it?")
                                  .arg(dialog.saveDialog.replacePath) : ""
        buttons: MessageDialog.Yes | MessageDialog.No
        onAccepted: dialog.saveDialog.confirm(true)
        onRejected: dialog.saveDialog.confirm(false)
    }
}
