// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Core
import Quorvel.Transfers

// The toolbar button of a window's downloads.
TransferPanelButton {
    id: view

    required property DownloadManager downloadManager

    objectName: "downloadButton"
    symbol: "arrow.down.circle"
    tooltip: qsTr("Downloads")
    hasActive: rows.hasActive

    TransferRows {
        id: rows
        manager: view.downloadManager
    }

    DownloadPopoverContent {
        downloadManager: view.downloadManager
    }
}
