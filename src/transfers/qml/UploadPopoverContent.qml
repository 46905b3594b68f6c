import QtQuick
import Quorvel.Core
import Quorvel.Transfers

// The upload panel.
TransferPanel {
    id: content

    required property UploadManager uploadManager

    objectName: "uploadPanel"
    title: "Uploads"
    emptySymbol: "arrow.up.circle"
    emptyText: "No uploads"
    rows: UploadRows {
        uploadManager: content.uploadManager
    }
}
