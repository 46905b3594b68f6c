// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// The path of the folder shown as clickable segments after a home button, and in grid mode the
// icon size slider at the trailing end.
Rectangle {
    id: bar
    objectName: "pathBar"

    required property ContentView controller
    readonly property bool showsSizeSlider: controller.viewMode === ContentView.Grid

    implicitHeight: row.implicitHeight + 14
    color: Theme.fill(0.035)

    PathSegmentsModel {
        id: segments
        path: bar.controller.currentDir
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: row.implicitWidth + 28
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            // Keep the deepest folder in view as the path grows.
            onContentWidthChanged: contentX = Math.max(0, contentWidth - width)

            Row {
                id: row
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                AbstractButton {
                    objectName: "homeButton"
                    text: qsTr("My Drive")
                    Accessible.name: text
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: Theme.controlSize(22)
                    implicitHeight: Theme.controlSize(22)
                    Accessible.role: Accessible.Button
                    onClicked: bar.controller.currentDir = ""
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing {}
                    contentItem: SymbolIcon {
                        name: "house"
                        size: 16
                        color: Theme.accentText
                    }
                }

                Repeater {
                    model: segments
                    delegate: Row {
                        id: piece

                        required property int index
                        required property string name
                        required property string prefix

                        spacing: 4
                        anchors.verticalCenter: parent.verticalCenter

                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.right"
                            size: 12
                            color: Theme.secondaryLabel
                        }

                        AbstractButton {
                            objectName: "pathSegment_" + piece.index
                            anchors.verticalCenter: parent.verticalCenter
                            text: piece.name
                            Accessible.role: Accessible.Button
                            Accessible.name: piece.name
                            onClicked: bar.controller.currentDir = piece.prefix
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            FocusRing {}
                            contentItem: Text {
                                text: piece.name
                                font.pixelSize: Theme.textSize(12)
                                font.weight: Font.Medium
                                color: Theme.label
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "sizeDivider"
            visible: bar.showsSizeSlider
            implicitWidth: 1
            implicitHeight: 16
            color: Theme.separator
        }

        Slider {
            id: slider
            objectName: "sizeSlider"
            Accessible.role: Accessible.Slider
            Accessible.name: qsTr("Icon Size")
            visible: bar.showsSizeSlider
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            implicitWidth: 80
            implicitHeight: 16
            from: 48
            to: 160
            stepSize: 0
            value: bar.controller.iconSize
            onMoved: bar.controller.iconSize = value

            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: slider.availableWidth
                height: 3
                radius: 1.5
                color: Theme.fill(0.18)
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 1.5
                    color: Theme.accent
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 11
                height: 11
                radius: 5.5
                color: slider.pressed ? "#d8d8d8" : "white"
            }
        }
    }
}
