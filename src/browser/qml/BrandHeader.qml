// SPDX-License-Identifier: Apache-2.0
import QtQuick
import Quorvel.Styles

// The sidebar's brand: the "logobar" image when the application has one, else its name.
Item {
    id: header

    // Empty when the application carries no such image.
    property url logo
    readonly property bool hasLogo: image.status === Image.Ready

    implicitHeight: hasLogo ? 35 + 8 : name.implicitHeight + 4
    implicitWidth: hasLogo ? image.width + 8 : name.implicitWidth + 8

    Image {
        id: image
        x: 8
        source: header.logo.toString() !== "" ? header.logo : ""
        visible: header.hasLogo
        height: 35
        fillMode: Image.PreserveAspectFit
        sourceSize.height: 70
    }

    Text {
        id: name
        objectName: "brandText"
        x: 8
        visible: !header.hasLogo
        text: "Quorvel"
        color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b,
                       Theme.secondaryLabel.a * 0.6)
        font.family: Theme.fontFamily
        font.pixelSize: Theme.textSize(11)
        font.weight: Font.Black
    }
}
