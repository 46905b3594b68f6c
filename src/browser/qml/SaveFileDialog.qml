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

    readonly property Connections requests: Connections {
        target: dialog.saveDialog
        function onPendingChanged() {
            if (!dialog.saveDialog.pending)
                return
            dialog.selectedFile = dialog.saveDialog.suggestedFile
            Qt.callLater(dialog.open)
        }
    }
}
