// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Core
import Quorvel.Transfers

// The upload panel.
TransferPanel {
    id: content

    required property UploadManager uploadManager

    objectName: "uploadPanel"
    title: qsTr("Uploads")
    emptySymbol: "arrow.up.circle"
    emptyText: qsTr("No uploads")
    rows: TransferRows {
        manager: content.uploadManager
    }
}
