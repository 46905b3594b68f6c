import QtQuick
import Quorvel.Core
import Quorvel.Transfers

// The download panel.
TransferPanel {
    id: content

    required property DownloadManager downloadManager

    objectName: "downloadPanel"
    title: "Downloads"
    emptySymbol: "arrow.down.circle"
    emptyText: "No downloads"
    rows: DownloadRows {
        downloadManager: content.downloadManager
    }
}
