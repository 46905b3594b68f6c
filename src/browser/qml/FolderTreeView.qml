// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quorvel.Core

// The drive's folders, fully open, one row per folder in drawing order. Rows are made only
// while in sight, so a drive with ten thousand folders scrolls as lightly as one with ten.
ListView {
    id: tree

    required property ContentView controller

    objectName: "folderTree"
    model: controller.folderTree
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    spacing: 1
    // One stop for Tab; the arrows then move through the folders and Enter opens one.
    activeFocusOnTab: true
    keyNavigationEnabled: true
    highlightFollowsCurrentItem: false
    Accessible.role: Accessible.Tree
    Accessible.name: qsTr("Folders")
    Keys.onReturnPressed: openCurrent()
    Keys.onEnterPressed: openCurrent()

    // The keyboard starts at the top folder once the tree has rows.
    onCountChanged: if (currentIndex < 0 && count > 0) currentIndex = 0

    function openCurrent() {
        if (currentItem)
            controller.currentDir = currentItem.path
    }

    Basic.ScrollBar.vertical: Basic.ScrollBar { policy: Basic.ScrollBar.AsNeeded }

    delegate: FolderTreeRow {
        controller: tree.controller
        width: ListView.view.width - tree.leftMargin - tree.rightMargin
    }
}
