// SPDX-License-Identifier: Apache-2.0
import QtQuick

// Where a window without a title bar is dragged by; a double click zooms it when it may.
MouseArea {
    id: area

    property bool canZoom: true

    acceptedButtons: Qt.LeftButton
    onPressed: Window.window.startSystemMove()
    onDoubleClicked: {
        if (!canZoom)
            return
        const w = Window.window
        w.visibility === Window.Maximized ? w.showNormal() : w.showMaximized()
    }
}
