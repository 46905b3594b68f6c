// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Quorvel.Core

// The proxy's question, asked once per run: a user name and a password for the proxy.
Window {
    id: dialog

    required property ProxyPrompt prompt

    objectName: "proxyLoginDialog"
    title: qsTr("Proxy Sign-In")
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 360
    height: column.implicitHeight + 40
    minimumWidth: 300

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        Text {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: dialog.prompt.proxyHost.length > 0
                  ? qsTr("The proxy %1 asks for a user name and password.").arg(dialog.prompt.proxyHost)
                  : qsTr("The proxy asks for a user name and password.")
        }

        Basic.TextField {
            id: user
            objectName: "proxyUserField"
            Layout.fillWidth: true
            placeholderText: qsTr("User name")
            focus: true
            Accessible.name: qsTr("Proxy user name")
            Accessible.role: Accessible.EditableText
            onAccepted: password.forceActiveFocus()
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: user.implicitHeight
            border.color: "#a0a0a0"
            radius: 3

            // A TextInput keeps its accessible name in password mode, where a TextField does not.
            TextInput {
                id: password
                objectName: "proxyPasswordField"
                anchors.fill: parent
                anchors.margins: 6
                verticalAlignment: TextInput.AlignVCenter
                echoMode: TextInput.Password
                clip: true
                Accessible.name: qsTr("Proxy password")
                Accessible.role: Accessible.EditableText
                Accessible.passwordEdit: true
                onAccepted: dialog.prompt.submit(user.text, password.text)
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Basic.Button {
                objectName: "proxyCancelButton"
                text: qsTr("Cancel")
                Accessible.name: text
                Accessible.role: Accessible.Button
                onClicked: dialog.prompt.dismiss()
            }
            Basic.Button {
                objectName: "proxySignInButton"
                text: qsTr("Sign In")
                enabled: user.text.length > 0
                Accessible.name: text
                Accessible.role: Accessible.Button
                onClicked: dialog.prompt.submit(user.text, password.text)
            }
        }
    }

    onClosing: dialog.prompt.dismiss()
}
