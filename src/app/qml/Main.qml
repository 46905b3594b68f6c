// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Core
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
        // The main window's views are compiled once somebody is signed in, not before the login
        // screen's first frame. MainView takes its context at creation, hence setSource.
        readonly property url mainView: "qrc:/Quorvel/Browser/MainView.qml"
        readonly property bool showsMain: window.signedIn
        onShowsMainChanged: show()
        Component.onCompleted: show()
        function show() {
            if (!showsMain)
                sourceComponent = loginComponent
            else if (source !== mainView)
                setSource(mainView, { app: window.app })
        }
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

    // What the controls style draws in, Qt's own file dialog among them where the desktop
    // portal's is not used: the application's look rather than the light default.
    palette {
        window: Theme.windowBackground
        windowText: Theme.label
        base: Theme.materialTint(Theme.materialPopover)
        alternateBase: Theme.materialTint(Theme.materialSidebar)
        text: Theme.label
        button: Theme.materialTint(Theme.materialSidebar)
        buttonText: Theme.label
        brightText: Theme.label
        highlight: Theme.accent
        highlightedText: Theme.textOnAccent
        placeholderText: Theme.tertiaryLabel
        light: Qt.lighter(Theme.windowBackground, Theme.dark ? 1.6 : 1.02)
        midlight: Qt.lighter(Theme.windowBackground, Theme.dark ? 1.3 : 1.01)
        mid: Qt.darker(Theme.windowBackground, Theme.dark ? 0.7 : 1.25)
        dark: Qt.darker(Theme.windowBackground, Theme.dark ? 0.55 : 1.5)
        shadow: Qt.rgba(0, 0, 0, 0.5)
        toolTipBase: Theme.materialTint(Theme.materialPopover)
        toolTipText: Theme.label
    }

    Shortcut {
        sequences: [StandardKey.New]
        onActivated: window.app.newWindow()
    }
    // The platform's quit command, Ctrl+Q on Linux desktops (Cmd+Q on macOS): every window
    // closes and the run ends (AppContext.quit). Spelt out, as StandardKey.Quit is empty where
    // Qt falls back to the Windows key table. Running transfers would end with the run, so the
    // user is asked first, as the tray's Quit asks.
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        onActivated: {
            if (window.app.activeTransfers() > 0)
                quitQuestion.active = true
            else
                Qt.quit()
        }
    }

    // Made when it is asked, and gone once closed: a dialog builds all of its content with
    // itself, which the login screen's first frame would wait for.
    Loader {
        id: quitQuestion
        active: false
        sourceComponent: QuestionDialog {
            objectName: "quitQuestion"
            title: qsTr("Quit")
            message: qsTr("Transfers are still running. Stop them and quit?")
            acceptText: qsTr("Stop and Quit")
            Component.onCompleted: shown = true
            onClosed: quitQuestion.active = false
            onConfirmed: {
                shown = false
                window.app.stopTransfers()
                Qt.quit()
            }
            onCancelled: shown = false
        }
    }
}
