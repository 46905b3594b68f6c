import QtQuick
import QtQuick.Controls.Basic as Basic
import Quorvel.Styles

// The frosted single-line field of the login screen: white text on a faint white fill that
// brightens while the field has focus.
Basic.TextField {
    id: field

    property string placeholder
    property bool isSecure: false
    readonly property bool focused: activeFocus

    placeholderText: placeholder
    Accessible.role: Accessible.EditableText
    Accessible.name: placeholder
    placeholderTextColor: Qt.rgba(1, 1, 1, 0.45)
    echoMode: isSecure ? TextInput.Password : TextInput.Normal
    passwordCharacter: "\u2022"
    color: "white"
    selectionColor: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.6)
    selectedTextColor: "white"
    font.family: Theme.fontFamily
    font.pixelSize: Theme.textSize(13)
    leftPadding: 14
    rightPadding: 14
    topPadding: 11
    bottomPadding: 11
    implicitHeight: contentHeight + topPadding + bottomPadding

    background: Rectangle {
        objectName: "glassFieldBackground"
        radius: 11
        color: Qt.rgba(1, 1, 1, field.focused ? 0.14 : 0.08)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, field.focused ? 0.45 : 0.18)

        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    }
}
