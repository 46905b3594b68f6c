// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Styles
import Quorvel.Transfers

// An upload as the tray panel lists it: the transfers' one row layout, filled from an upload
// row of TransferRows.
TransferTaskRow {
    id: row

    required property string taskFilename
    required property real taskProgress
    required property string taskStatusLabel
    required property string taskSymbol
    required property string taskTint
    required property bool taskShowsProgress
    required property bool taskCanCancel

    filename: taskFilename
    hasProgress: taskShowsProgress
    progress: taskProgress
    statusLabel: taskStatusLabel
    canCancel: taskCanCancel
    icon: taskSymbol
    color: {
        switch (taskTint) {
        case "blue": return Theme.blue
        case "green": return Theme.green
        case "red": return Theme.red
        default: return Theme.secondaryLabel
        }
    }
}
