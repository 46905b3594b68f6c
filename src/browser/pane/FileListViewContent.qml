// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// The folder as a list: one row per entry of the displayed listing, with the desktop's click,
// Ctrl-click and Shift-click selection
// and the keys the pane gives it. Only the rows in view exist, so a folder of any size
// scrolls alike.
ListView {
    id: list
    objectName: "fileList"

    required property ContentView controller
    property AuthManager authManager
    required property FileContextMenu contextMenu
    required property ListSelector selector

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

    focus: true
    activeFocusOnTab: true
    // The pane moves the current entry itself (ListSelector); the view only scrolls to it.
    keyNavigationEnabled: false
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Files")

    delegate: FileListRow {
        width: list.width - list.leftMargin - list.rightMargin
        controller: list.controller
        authManager: list.authManager
        selected: list.controller.selection.indexOf(filename) >= 0
        isCurrent: list.activeFocus && index === list.selector.current
        onClickedWith: modifiers => {
            list.forceActiveFocus()
            list.controller.selection = list.selector.click(list.controller.selection, index,
                                                            modifiers)
        }
        onMenuRequested: list.contextMenu.openFor(this)
    }
}
