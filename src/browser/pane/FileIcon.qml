// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// The square icon of an entry: a tinted rounded square with the entry's symbol, replaced by a
// downloaded preview once one has arrived for an image name. The preview belongs to this icon
// alone and goes with it.
Item {
    id: icon
    objectName: "fileIcon"

    property real size: 36
    property string filename
    property bool isFolder: false
    property string currentDir
    property AuthManager authManager

    readonly property bool hasThumbnail: preview.item !== null && preview.item.hasThumbnail
    readonly property bool isLoading: preview.item !== null && preview.item.isLoading
    readonly property string symbol: FileKinds.symbolFor(filename, isFolder)

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        visible: !icon.hasThumbnail
        radius: 0.2 * icon.size
        color: icon.isFolder ? Theme.blue : Theme.secondaryLabel
        opacity: 0.1
    }

    SymbolIcon {
        objectName: "fileSymbol"
        anchors.centerIn: parent
        visible: !icon.hasThumbnail
        name: icon.symbol
        size: 0.5 * icon.size
        followsText: false
        color: icon.isFolder ? Theme.blue : Theme.secondaryLabel
    }

    Loader {
        id: preview
        anchors.fill: parent
        active: FileKinds.previewable(icon.filename)
        sourceComponent: Thumbnail {
            objectName: "thumbnail"
            filename: icon.filename
            currentDir: icon.currentDir
            authManager: icon.authManager
        }
    }

    // Made only while a preview loads: a grid scrolling through a large folder builds an icon for
    // every cell coming into view, and a spinner per cell would be most of that cost.
    Loader {
        objectName: "previewSpinner"
        anchors.centerIn: parent
        active: icon.isLoading
        sourceComponent: BusyIndicator {
            running: true
            width: Math.min(20, icon.size * 0.6)
            height: width
            padding: 0
            palette.dark: Theme.label
            // Its own role is one screen readers do not know; the entry it sits in is read.
            Accessible.ignored: true
        }
    }
}
