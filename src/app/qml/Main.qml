import QtQuick
import Quorvel.Core
import Quorvel.Browser
import Quorvel.Styles

// The application's one kind of window: the login screen while nobody is signed in, the main
// window once somebody is, switching by itself on sign-in and logout.
Window {
    id: window

    required property AppContext app
    readonly property bool signedIn: app.authManager.isAuthenticated

    objectName: "quorvelWindow"
    title: "Quorvel"
    color: Theme.windowBackground
    // The content reaches the window's top edge; the views draw their own window controls.
    flags: Qt.Window | Qt.FramelessWindowHint
    minimumWidth: content.item ? content.item.minimumSize.width : 0
    minimumHeight: content.item ? content.item.minimumSize.height : 0
    maximumWidth: content.item ? content.item.maximumSize.width : 16777215
    maximumHeight: content.item ? content.item.maximumSize.height : 16777215
    width: 440
    height: 560

    Loader {
        id: content
        objectName: "windowContent"
        anchors.fill: parent
        focus: true
        sourceComponent: window.signedIn ? mainComponent : loginComponent
        onLoaded: {
            window.width = item.preferredSize.width
            window.height = item.preferredSize.height
        }
    }

    Component {
        id: loginComponent
        LoginView {
            app: window.app
        }
    }

    Component {
        id: mainComponent
        MainView {
            app: window.app
        }
    }

    Shortcut {
        sequences: [StandardKey.New]
        onActivated: window.app.newWindow()
    }
}
