// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// The folder as a grid of large icons in adaptive columns (100 to 250 points, 20 apart), with
// 24 points between rows and 20 points of padding all round. A click selects as in the list.
GridView {
    id: grid
    objectName: "fileGrid"

    required property ContentView controller
    property AuthManager authManager
    required property FileContextMenu contextMenu
    required property ListSelector selector
    property real iconSize: 80
    readonly property int columnCount: Math.max(1, Math.floor((width - leftMargin) / cellWidth))

    focus: true
    activeFocusOnTab: true
    // The pane moves the current entry itself (ListSelector); the view only scrolls to it.
    keyNavigationEnabled: false
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Files")

    readonly property real rowSpacing: 24
    readonly property real padding: 20

    AdaptiveColumns {
        id: columns
        availableWidth: grid.width - 2 * grid.padding
        // A column never gets narrower than the cell it holds, so large icons do not overlap.
        minimum: Math.min(250, Math.max(100, grid.iconSize + 32))
        maximum: 250
        spacing: 20
    }

    model: controller.filteredFiles
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // The columns are centred; each cell carries half the spacing on either side.
    leftMargin: grid.padding - columns.spacing / 2 + (grid.width - 2 * grid.padding
                                                      - columns.usedWidth) / 2
    rightMargin: 0
    topMargin: grid.padding
    bottomMargin: grid.padding - grid.rowSpacing
    cellWidth: columns.columnWidth + columns.spacing
    cellHeight: iconSize + 16 + 10 + 2 * 15 + rowSpacing
    cacheBuffer: 400
    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AsNeeded
    }

    delegate: FileGridCell {
        width: grid.cellWidth
        height: grid.cellHeight - grid.rowSpacing
        iconSize: grid.iconSize
        controller: grid.controller
        authManager: grid.authManager
        selected: grid.controller.selection.indexOf(filename) >= 0
        isCurrent: grid.activeFocus && index === grid.selector.current
        onClickedWith: modifiers => {
            grid.forceActiveFocus()
            grid.controller.selection = grid.selector.click(grid.controller.selection, index,
                                                            modifiers)
        }
        onMenuRequested: grid.contextMenu.openFor(this)
    }
}
