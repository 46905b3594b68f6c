// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Styles

// The frosted single-line field of the login screen: white text on a faint white fill that
// brightens while the field has focus.
//
// Assistive technology sees an editable text named by the placeholder. A secure field keeps its
// value from everything but its own editor: nothing reads it through the accessibility tree,
// the clipboard or an input method, and (as with any TextInput) it cannot be dragged out.
FocusScope {
    id: field

    property string placeholder
    property bool isSecure: false
    // The edited value, owned by the caller.
    property alias text: editor.text
    readonly property bool focused: activeFocus
    readonly property alias background: frame

    // What the screen shows: the text, or one echo character for each typed one.
    readonly property alias displayText: editor.displayText
    readonly property alias cursorPosition: editor.cursorPosition
    readonly property alias selectionStart: editor.selectionStart
    readonly property alias selectionEnd: editor.selectionEnd
    readonly property alias inputMethodHints: editor.inputMethodHints

    signal textEdited

    implicitWidth: 200
    implicitHeight: editor.contentHeight + 22

    activeFocusOnTab: true

    Rectangle {
        id: frame
        objectName: "glassFieldBackground"
        anchors.fill: parent
        radius: 11
        color: Qt.rgba(1, 1, 1, field.focused ? 0.14 : 0.08)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, field.focused ? 0.45 : 0.18)

        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    }

    // What assistive technology reads of a secure field. Qt Quick reads an editor's clear
    // `text` out to every program on the accessibility bus, so a secure field's editor is hidden
    // from that tree and this stand-in takes its place: a password text named by the
    // placeholder that holds no text at all and never takes focus or keys. Echo characters
    // would do as well, but Qt 6.4 loops for ever when a reader asks for a word of a text
    // without letters. A TextInput keeps its name in password mode, where a password state set
    // by hand drops it.
    TextInput {
        id: access
        objectName: "glassFieldAccess"
        anchors.fill: parent
        text: ""
        readOnly: false
        echoMode: TextInput.Password
        activeFocusOnPress: false
        cursorVisible: false
        color: "transparent"

        Accessible.ignored: !field.isSecure
        Accessible.name: field.placeholder
        Accessible.editable: true
        Accessible.focusable: true
        Accessible.focused: editor.activeFocus

        Text {
            objectName: "glassFieldPlaceholder"
            anchors.fill: editor
            verticalAlignment: Text.AlignVCenter
            visible: editor.text.length === 0 && editor.preeditText.length === 0
            text: field.placeholder
            color: Qt.rgba(1, 1, 1, 0.45)
            font: editor.font
            elide: Text.ElideRight
            Accessible.ignored: true
        }

        TextInput {
            id: editor
            objectName: "glassFieldEditor"
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 11
            anchors.bottomMargin: 11
            verticalAlignment: TextInput.AlignVCenter
            focus: true
            clip: true
            color: "white"
            selectionColor: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.6)
            selectedTextColor: "white"
            selectByMouse: true
            font.family: Theme.fontFamily
            font.pixelSize: Theme.textSize(13)
            echoMode: field.isSecure ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            // Not even the last typed character shows for a moment.
            passwordMaskDelay: 0
            // No on-screen keyboard or predictive input may learn or keep a secret.
            inputMethodHints: field.isSecure ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                               | Qt.ImhHiddenText
                                             : Qt.ImhNone
            Accessible.name: field.placeholder
            Accessible.editable: true
            Accessible.ignored: field.isSecure
            onTextEdited: field.textEdited()

            // Copying or cutting a secret would hand it to every program on the desktop.
            Keys.onShortcutOverride: (event) => {
                event.accepted = field.isSecure && (event.matches(StandardKey.Copy)
                                                    || event.matches(StandardKey.Cut));
            }
            Keys.onPressed: (event) => {
                if (field.isSecure && (event.matches(StandardKey.Copy)
                                       || event.matches(StandardKey.Cut)))
                    event.accepted = true;
            }
        }
    }
}
