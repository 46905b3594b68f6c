import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// The folder as a list: one row per entry of the displayed listing, with the desktop's click,
// Ctrl-click and Shift-click selection. Only the rows in view exist, so a folder of any size
// scrolls alike.
ListView {
    id: list
    objectName: "fileList"

    required property ContentView controller
    property AuthManager authManager
    required property FileContextMenu contextMenu

    model: controller.filteredFiles
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    topMargin: 8
    bottomMargin: 8
    leftMargin: 10
    rightMargin: 10
    // Rows past the edge are built ahead so a fast flick does not show gaps.
    cacheBuffer: 400
    ScrollBar.vertical: ScrollBar {}

    ListSelector {
        id: selector
        files: list.controller.filteredFiles
    }

    delegate: FileListRow {
        width: list.width - list.leftMargin - list.rightMargin
        controller: list.controller
        authManager: list.authManager
        selected: list.controller.selection.indexOf(filename) >= 0
        onClickedWith: modifiers => list.controller.selection
                                    = selector.click(list.controller.selection, index, modifiers)
        onMenuRequested: list.contextMenu.openFor(this)
    }
}
