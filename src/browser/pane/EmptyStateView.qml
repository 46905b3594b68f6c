// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Styles

// Shown instead of the list or grid while the folder itself holds nothing.
Item {
    id: view
    objectName: "emptyState"

    Column {
        anchors.centerIn: parent
        spacing: 14

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "folder"
            size: 56
            color: Theme.secondaryLabel
            opacity: 0.8
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("No files here")
            font.pixelSize: Theme.textSize(15)
            color: Theme.secondaryLabel
        }
    }
}
