import QtQuick
import QtQuick.Controls.Basic as Basic
import Quorvel.Styles

// Close, minimise and zoom for a window without a title bar, at its top-leading corner.
Row {
    id: controls

    property bool canZoom: true
    property bool canMinimize: true
    readonly property var window: Window.window

    spacing: 8

    component Light: Basic.AbstractButton {
        id: light
        property color tint
        property bool enabledLook: true
        width: 12
        height: 12
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        background: Rectangle {
            radius: 6
            color: light.enabledLook ? light.tint : Theme.fill(0.16)
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.25)
        }
    }

    Light {
        objectName: "closeWindowButton"
        tint: "#ff5f57"
        onClicked: controls.window.close()
    }
    Light {
        objectName: "minimizeWindowButton"
        tint: "#febc2e"
        enabled: controls.canMinimize
        enabledLook: controls.canMinimize
        onClicked: controls.window.showMinimized()
    }
    Light {
        objectName: "zoomWindowButton"
        tint: "#28c840"
        enabled: controls.canZoom
        enabledLook: controls.canZoom
        onClicked: controls.window.visibility === Window.Maximized ? controls.window.showNormal()
                                                                    : controls.window.showMaximized()
    }
}
