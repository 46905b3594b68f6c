// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import Quorvel.Styles
import Quorvel.FilePane

// The menu of one entry. One instance serves a whole presentation: openFor() fills it with the
// items that apply to the entry under the pointer. Only "Copy Share Link" acts here; every other
// item asks the pane.
PaneMenu {
    id: menu
    objectName: "fileContextMenu"

    property string shareLinkRoot
    property string filename
    property string token
    property var keys: []

    readonly property var titles: ({
        "open": qsTr("Open"),
        "download": qsTr("Download"),
        "unshare": qsTr("Unshare"),
        "share": qsTr("Share"),
        "copyShareLink": qsTr("Copy Share Link"),
        "rename": qsTr("Rename"),
        "delete": qsTr("Delete")
    })

    signal openRequested(string filename)
    signal downloadRequested(string filename)
    signal shareRequested(string filename, bool share)
    signal renameRequested(string filename, string proposedName)
    signal deleteRequested(string filename)

    // The keys that do the same from the list or the grid, shown beside the items.
    readonly property var shortcuts: ({
        "open": "Return",
        "download": "Return",
        "rename": "F2",
        "delete": "Del"
    })

    // `entry` is a row or cell: it carries the entry's filename, isfolder, shared, hasToken
    // and token. Opened from the keyboard, the menu drops from the entry instead of the
    // pointer.
    function openFor(entry, atEntry) {
        filename = entry.filename
        token = entry.token
        keys = FileKinds.menuItems(entry.isfolder, entry.shared, entry.hasToken)
        if (atEntry)
            popup(entry, Math.min(entry.width / 2, 40), entry.height / 2)
        else
            popup()
    }

    function choose(key) {
        switch (key) {
        case "open": openRequested(filename); break
        case "download": downloadRequested(filename); break
        case "unshare": shareRequested(filename, false); break
        case "share": shareRequested(filename, true); break
        case "copyShareLink": ShareLinks.copyLink(shareLinkRoot, token); break
        case "rename": renameRequested(filename, filename); break
        case "delete": deleteRequested(filename); break
        }
    }

    // Items are added and taken away rather than hidden: a hidden item would still hold its
    // place in the menu's layout.
    Instantiator {
        model: menu.keys
        delegate: PaneMenuItem {
            required property string modelData

            objectName: modelData === "-" ? "menuSeparator"
                                          : "menu" + modelData.charAt(0).toUpperCase()
                                            + modelData.slice(1)
            separator: modelData === "-"
            text: menu ? menu.titles[modelData] ?? "" : ""
            destructive: modelData === "delete"
            shortcutText: menu && menu.shortcuts[modelData]
                          ? EntryText.shortcutText(menu.shortcuts[modelData]) : ""
            onTriggered: menu.choose(modelData)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => {
            for (let i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i) === object) {
                    menu.takeItem(i)
                    return
                }
            }
        }
    }
}
