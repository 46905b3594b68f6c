// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// The "View" segmented control: list or grid, bound to the controller's view mode.
Rectangle {
    id: control

    required property ContentView controller

    Accessible.name: qsTr("View")
    implicitWidth: Theme.controlSize(64)
    implicitHeight: Theme.controlSize(24)
    radius: 6
    color: Theme.fill(0.07)
    border.color: Theme.separator

    Row {
        anchors.fill: parent
        anchors.margins: 2

        Repeater {
            model: [
                { mode: ContentView.List, symbol: "list.bullet", name: "listModeButton",
                  label: qsTr("View as List") },
                { mode: ContentView.Grid, symbol: "square.grid.2x2", name: "gridModeButton",
                  label: qsTr("View as Icons") }
            ]

            delegate: AbstractButton {
                id: segment

                required property var modelData
                readonly property bool current: control.controller.viewMode === modelData.mode

                objectName: modelData.name
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: current
                width: (control.width - 4) / 2
                height: control.height - 4
                onClicked: control.controller.viewMode = modelData.mode
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing {}

                contentItem: SymbolIcon {
                    name: segment.modelData.symbol
                    size: 15
                    color: segment.current ? Theme.label : Theme.secondaryLabel
                }
                background: Rectangle {
                    radius: 4
                    color: segment.current ? Theme.fill(0.18) : "transparent"
                }
            }
        }
    }
}
