// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// The sort menu: the sort key as a choice, then the two directions, each checked when current.
ToolbarIconButton {
    id: button

    required property ContentView controller

    objectName: "sortButton"
    symbol: "arrow.up.arrow.down"
    tip: qsTr("Sort")
    onClicked: menu.open()

    PaneMenu {
        id: menu
        objectName: "sortMenu"
        y: button.height + 4

        PaneMenu {
            objectName: "sortByMenu"
            title: qsTr("Sort By")

            PaneMenuItem {
                objectName: "sortByName"
                text: qsTr("Name")
                marked: button.controller.sortOption === ContentView.Name
                onTriggered: button.controller.sortOption = ContentView.Name
            }
            PaneMenuItem {
                objectName: "sortBySize"
                text: qsTr("Size")
                marked: button.controller.sortOption === ContentView.Size
                onTriggered: button.controller.sortOption = ContentView.Size
            }
            PaneMenuItem {
                objectName: "sortByDate"
                text: qsTr("Date")
                marked: button.controller.sortOption === ContentView.Date
                onTriggered: button.controller.sortOption = ContentView.Date
            }
        }

        PaneMenuSeparator {}

        PaneMenuItem {
            objectName: "sortAscending"
            text: qsTr("Ascending")
            marked: button.controller.sortOrder === ContentView.Ascending
            onTriggered: button.controller.sortOrder = ContentView.Ascending
        }

        PaneMenuItem {
            objectName: "sortDescending"
            text: qsTr("Descending")
            marked: button.controller.sortOrder === ContentView.Descending
            onTriggered: button.controller.sortOrder = ContentView.Descending
        }
    }
}
