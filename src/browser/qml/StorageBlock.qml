// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Quorvel.Core
import Quorvel.Styles

// The storage in use, as the session's last listing reported it.
Item {
    id: block

    required property AuthManager authManager

    objectName: "storageBlock"
    visible: authManager.hasStorage
    implicitHeight: visible ? column.implicitHeight + 24 : 0

    ColumnLayout {
        id: column
        x: 16
        y: 12
        width: block.width - 32
        spacing: 12

        Text {
            text: qsTr("Storage")
            color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b,
                           Theme.secondaryLabel.a * 0.8)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.textSize(11)
            font.bold: true
        }

        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true

            Basic.ProgressBar {
                id: bar
                objectName: "storageBar"
                from: 0
                to: Formatter.storageTotal(block.authManager.storageUsed,
                                           block.authManager.storageRemaining)
                value: block.authManager.storageUsed
                Layout.fillWidth: true
                implicitHeight: 6
                // Drawn at half its height about its centre.
                transform: Scale { yScale: 0.5; origin.y: bar.height / 2 }
                background: Rectangle {
                    implicitHeight: 6
                    radius: 3
                    color: Theme.fill(0.12)
                }
                contentItem: Item {
                    implicitHeight: 6
                    Rectangle {
                        width: bar.visualPosition * parent.width
                        height: parent.height
                        radius: 3
                        color: Theme.blue
                    }
                }
            }

            Text {
                objectName: "storageText"
                text: Formatter.storageText(block.authManager.storageUsed,
                                            block.authManager.storageRemaining)
                color: Theme.secondaryLabel
                font.family: Theme.fontFamily
                font.pixelSize: Theme.textSize(10)
            }
        }
    }
}
