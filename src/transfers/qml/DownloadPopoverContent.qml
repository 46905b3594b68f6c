// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Core
import Quorvel.Transfers

// The download panel.
TransferPanel {
    id: content

    required property DownloadManager downloadManager

    objectName: "downloadPanel"
    title: qsTr("Downloads")
    emptySymbol: "arrow.down.circle"
    emptyText: qsTr("No downloads")
    rows: TransferRows {
        manager: content.downloadManager
    }
}
