// SPDX-License-Identifier: Apache-2.0
import QtQuick

// The pointer handling every entry shares, list row or grid cell: click, double click, the
// context menu and dragging the entry out as its name in plain text.
MouseArea {
    id: area

    required property string filename

    signal clickedWith(int modifiers)
    signal menuRequested()

    acceptedButtons: Qt.LeftButton | Qt.RightButton
    drag.target: dragProxy
    drag.threshold: 6

    onClicked: mouse => {
        if (mouse.button === Qt.RightButton)
            menuRequested()
        else
            clickedWith(mouse.modifiers)
    }
    onReleased: {
        dragProxy.x = 0
        dragProxy.y = 0
    }

    Item {
        id: dragProxy
        width: 1
        height: 1
        Drag.active: area.drag.active
        Drag.dragType: Drag.Automatic
        Drag.supportedActions: Qt.CopyAction
        Drag.mimeData: ({ "text/plain": area.filename })
    }
}
