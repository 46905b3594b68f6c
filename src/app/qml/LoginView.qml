// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Quorvel.Core
import Quorvel.Styles

// The screen every window shows while nobody is signed in: name, password and "Sign In" on a
// frosted card over drifting light.
Item {
    id: view

    required property AppContext app
    readonly property LoginController login: session.controller
    readonly property bool canSignIn: login.canSignIn && app.settingsProblem === ""

    // The screen neither grows nor shrinks.
    readonly property size minimumSize: Qt.size(440, 560)
    readonly property size maximumSize: minimumSize
    readonly property size preferredSize: minimumSize

    objectName: "loginView"
    implicitWidth: 440
    implicitHeight: 560

    LoginSession {
        id: session
        app: view.app
    }

    Shortcut {
        objectName: "signInShortcut"
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: view.canSignIn
        onActivated: view.login.handleLogin()
    }

    LiquidBackground {
        id: background
        objectName: "liquidBackground"
        anchors.fill: parent
        cornerRadius: 0
    }

    WindowDragArea {
        anchors.fill: parent
        canZoom: false
    }

    WindowControls {
        x: 14
        y: 14
        canZoom: false
        overDarkBackdrop: true
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 28

        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: view.app.logo.toString() !== "" ? 190 : brand.implicitWidth
            implicitHeight: view.app.logo.toString() !== "" ? logoImage.implicitHeight
                                                              : brand.implicitHeight
            Image {
                id: logoImage
                visible: view.app.logo.toString() !== ""
                source: visible ? view.app.logo : ""
                width: 190
                Accessible.role: Accessible.Graphic
                Accessible.name: "Quorvel"
                fillMode: Image.PreserveAspectFit
            }
            Text {
                id: brand
                objectName: "brandText"
                visible: !logoImage.visible
                text: "Quorvel"
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.textSize(32)
                font.bold: true
            }
        }

        Item {
            id: card
            objectName: "loginCard"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 300
            implicitHeight: form.implicitHeight + 56

            CardShadow {
                // The card's shadow: black at 0.2, 24 points soft, 8 points down.
                anchors.fill: cardShape
                anchors.topMargin: 8
                anchors.bottomMargin: -8
                glowRadius: 12
                cornerRadius: 20 + glowRadius
                color: Qt.rgba(0, 0, 0, 0.2)
            }

            Item {
                id: cardShape
                anchors.fill: parent

                VisualEffectView {
                    anchors.fill: parent
                    material: Theme.materialUltraThin
                    blendingMode: Theme.blendWithinWindow
                    // What lies beneath is the background's light, already blurred by 70
                    // points and more: blurring it again shows nothing and would redraw the
                    // background twice a frame, so the card takes the material's tint alone.
                    backdrop: null
                    cornerRadius: 20
                    opacity: 0.6
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.22)
                }
            }

            ColumnLayout {
                id: form
                x: 28
                y: 28
                width: parent.width - 56
                spacing: 16

                GlassTextField {
                    objectName: "usernameField"
                    placeholder: qsTr("Username")
                    isSecure: false
                    text: view.login.username
                    onTextEdited: view.login.username = text
                    Layout.fillWidth: true
                }

                GlassTextField {
                    objectName: "passwordField"
                    placeholder: qsTr("Password")
                    isSecure: true
                    text: view.login.password
                    onTextEdited: view.login.password = text
                    Layout.fillWidth: true
                }

                Rectangle {
                    objectName: "errorBox"
                    visible: view.login.hasErrorMessage || view.app.settingsProblem !== ""
                    Accessible.ignored: !visible
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: view.app.settingsProblem !== "" ? view.app.settingsProblem
                                                                     : view.login.errorMessage
                    Layout.fillWidth: true
                    implicitHeight: errorText.implicitHeight + 16
                    radius: 8
                    color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.25)
                    border.width: 1
                    border.color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.4)

                    Text {
                        id: errorText
                        objectName: "errorText"
                        x: 12
                        y: 8
                        width: parent.width - 24
                        text: view.app.settingsProblem !== "" ? view.app.settingsProblem
                                                              : view.login.errorMessage
                        Accessible.ignored: true
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.textSize(12)
                        font.weight: Font.Medium
                    }
                }

                Basic.AbstractButton {
                    id: signIn
                    objectName: "signInButton"
                    Layout.fillWidth: true
                    implicitHeight: 42
                    // Reached with Tab after the fields; Space, Return and Enter press it.
                    focusPolicy: Qt.TabFocus
                    enabled: view.canSignIn
                    // Dimmed only for a missing field; a running sign-in keeps full opacity.
                    opacity: view.login.fieldsFilled ? 1.0 : 0.5
                    onClicked: view.login.handleLogin()
                    Keys.onPressed: (event) => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && event.modifiers === Qt.NoModifier) {
                            event.accepted = true;
                            signIn.clicked();
                        }
                    }

                    Accessible.role: Accessible.Button
                    Accessible.name: "Sign In"

                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(1, 1, 1, 0.92)

                        Rectangle {
                            // The keyboard focus ring, in the accent colour, just outside the
                            // capsule.
                            objectName: "signInFocusRing"
                            anchors.fill: parent
                            anchors.margins: -3
                            radius: height / 2
                            color: "transparent"
                            border.width: 2
                            border.color: Theme.accent
                            visible: signIn.visualFocus
                        }
                    }
                    contentItem: Item {
                        Text {
                            objectName: "signInLabel"
                            anchors.centerIn: parent
                            visible: !view.login.isLoading
                            text: qsTr("Sign In")
                            color: Theme.accent
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.textSize(15)
                            font.weight: Font.DemiBold
                        }
                        Spinner {
                            objectName: "signInSpinner"
                            anchors.centerIn: parent
                            visible: view.login.isLoading
                            running: visible
                            color: Theme.accent
                        }
                    }
                }
            }
        }

        // Where the password goes, so that nobody types it for a server they did not mean.
        Text {
            objectName: "serviceHostText"
            // With unusable settings there is no host to name; the message says why.
            visible: view.app.settingsProblem === ""
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 300
            Layout.topMargin: -16
            text: qsTr("Signs in to %1").arg(view.app.serviceHost)
            elide: Text.ElideMiddle
            color: Qt.rgba(1, 1, 1, 0.6)
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
    }
}
