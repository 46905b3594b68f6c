// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Core
import Quorvel.Transfers

// The toolbar button of the run's uploads.
TransferPanelButton {
    id: view

    required property UploadManager uploadManager

    objectName: "uploadButton"
    symbol: "arrow.up.circle"
    tooltip: qsTr("Uploads")
    hasActive: rows.hasActive

    TransferRows {
        id: rows
        manager: view.uploadManager
    }

    UploadPopoverContent {
        uploadManager: view.uploadManager
    }
}
