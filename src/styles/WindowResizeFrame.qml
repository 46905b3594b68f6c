// SPDX-License-Identifier: Apache-2.0
import QtQuick

// Edges and corners that resize a window without a title bar through the window system.
Item {
    id: frame

    property real grip: 5

    anchors.fill: parent
    z: 1000

    component Edge: MouseArea {
        property int edges
        onPressed: Window.window.startSystemResize(edges)
    }

    Edge { edges: Qt.LeftEdge; cursorShape: Qt.SizeHorCursor; x: 0; y: frame.grip; width: frame.grip; height: frame.height - 2 * frame.grip }
    Edge { edges: Qt.RightEdge; cursorShape: Qt.SizeHorCursor; x: frame.width - frame.grip; y: frame.grip; width: frame.grip; height: frame.height - 2 * frame.grip }
    Edge { edges: Qt.TopEdge; cursorShape: Qt.SizeVerCursor; x: frame.grip; y: 0; width: frame.width - 2 * frame.grip; height: frame.grip }
    Edge { edges: Qt.BottomEdge; cursorShape: Qt.SizeVerCursor; x: frame.grip; y: frame.height - frame.grip; width: frame.width - 2 * frame.grip; height: frame.grip }
    Edge { edges: Qt.LeftEdge | Qt.TopEdge; cursorShape: Qt.SizeFDiagCursor; width: frame.grip * 2; height: frame.grip * 2 }
    Edge { edges: Qt.RightEdge | Qt.BottomEdge; cursorShape: Qt.SizeFDiagCursor; x: frame.width - width; y: frame.height - height; width: frame.grip * 2; height: frame.grip * 2 }
    Edge { edges: Qt.RightEdge | Qt.TopEdge; cursorShape: Qt.SizeBDiagCursor; x: frame.width - width; width: frame.grip * 2; height: frame.grip * 2 }
    Edge { edges: Qt.LeftEdge | Qt.BottomEdge; cursorShape: Qt.SizeBDiagCursor; y: frame.height - height; width: frame.grip * 2; height: frame.grip * 2 }
}
