import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Styles
import Quorvel.FilePane

// The menu of one entry. One instance serves a whole presentation: openFor() fills it with the
// entry under the pointer. Only "Copy Share Link" acts here; every other item asks the pane.
PaneMenu {
    id: menu
    objectName: "fileContextMenu"

    property string shareLinkRoot
    property string filename
    property bool isFolder: false
    property bool shared: false
    property bool hasToken: false
    property string token

    signal openRequested(string filename)
    signal downloadRequested(string filename)
    signal shareRequested(string filename, bool share)
    signal renameRequested(string filename, string proposedName)
    signal deleteRequested(string filename)

    // `entry` is a row or cell: it carries the entry's filename, isfolder, shared, hasToken
    // and token.
    function openFor(entry) {
        filename = entry.filename
        isFolder = entry.isfolder
        shared = entry.shared
        hasToken = entry.hasToken
        token = entry.token
        popup()
    }

    PaneMenuItem {
        objectName: "menuOpen"
        text: qsTr("Open")
        visible: menu.isFolder
        onTriggered: menu.openRequested(menu.filename)
    }
    PaneMenuItem {
        objectName: "menuDownload"
        text: qsTr("Download")
        visible: !menu.isFolder
        onTriggered: menu.downloadRequested(menu.filename)
    }
    PaneMenuSeparator {}
    PaneMenuItem {
        objectName: "menuUnshare"
        text: qsTr("Unshare")
        visible: menu.shared
        onTriggered: menu.shareRequested(menu.filename, false)
    }
    PaneMenuItem {
        objectName: "menuShare"
        text: qsTr("Share")
        visible: !menu.shared
        onTriggered: menu.shareRequested(menu.filename, true)
    }
    PaneMenuItem {
        objectName: "menuCopyShareLink"
        text: qsTr("Copy Share Link")
        visible: menu.shared && menu.hasToken
        onTriggered: ShareLinks.copyLink(menu.shareLinkRoot, menu.token)
    }
    PaneMenuSeparator {}
    PaneMenuItem {
        objectName: "menuRename"
        text: qsTr("Rename")
        onTriggered: menu.renameRequested(menu.filename, menu.filename)
    }
    PaneMenuItem {
        objectName: "menuDelete"
        text: qsTr("Delete")
        destructive: true
        onTriggered: menu.deleteRequested(menu.filename)
    }
}
