import QtQuick
import QtQuick.Dialogs
import Quorvel.Core

// The platform's save dialog for the window's downloads: it opens for each request of the
// download manager with the suggested name filled in, and reports the file chosen.
FileDialog {
    id: dialog

    required property QmlSaveDialog saveDialog

    objectName: "saveFileDialog"
    title: qsTr("Save As")
    fileMode: FileDialog.SaveFile
    nameFilters: ["All files (*)"]
    currentFolder: saveDialog ? saveDialog.folder : ""
    onAccepted: saveDialog.accept(selectedFile)
    onRejected: saveDialog.reject()

    // Opened from the event loop, after the request that raised it has been answered by
    // anyone else who could.
    function openIfPending() {
        if (!saveDialog || !saveDialog.pending || visible)
            return
        selectedFile = saveDialog.suggestedFile
        open()
    }

    readonly property Connections requests: Connections {
        target: dialog.saveDialog
        function onPendingChanged() {
            Qt.callLater(dialog.openIfPending)
        }
    }
}
