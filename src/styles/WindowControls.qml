import QtQuick
import QtQuick.Controls.Basic as Basic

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
        Accessible.role: Accessible.Button
        hoverEnabled: true
        background: Rectangle {
            radius: 6
            color: light.enabledLook ? light.tint : Qt.rgba(1, 1, 1, 0.16)
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.25)
        }
    }

    Light {
        objectName: "closeWindowButton"
        Accessible.name: qsTr("Close")
        tint: "#ff5f57"
        onClicked: controls.window.close()
    }
    Light {
        objectName: "minimizeWindowButton"
        Accessible.name: qsTr("Minimize")
        tint: "#febc2e"
        enabled: controls.canMinimize
        enabledLook: controls.canMinimize
        onClicked: controls.window.showMinimized()
    }
    Light {
        objectName: "zoomWindowButton"
        Accessible.name: qsTr("Zoom")
        tint: "#28c840"
        enabled: controls.canZoom
        enabledLook: controls.canZoom
        onClicked: controls.window.visibility === Window.Maximized ? controls.window.showNormal()
                                                                    : controls.window.showMaximized()
    }
}
