// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// The pane's toolbar row: transfers, download from a link, refresh, upload, new folder, the
// view switch and the sort menu, then the search field at the trailing end.
Rectangle {
    id: toolbar

    required property ContentView controller
    required property PaneState paneState
    property bool showsSearchField: true
    property alias transferButtons: transfers.data

    // Escape in the search field: the field is cleared and the keyboard goes back.
    signal searchDismissed()

    function focusSearch() {
        search.forceActiveFocus()
        search.selectAll()
    }

    objectName: "paneToolbar"
    implicitHeight: Theme.controlSize(44)
    color: Theme.materialTint(Theme.materialContentBackground)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12 + WindowButtonLayout.trailingInset
        spacing: 6

        Row {
            id: transfers
            spacing: 6
            Layout.alignment: Qt.AlignVCenter
        }

        ToolbarIconButton {
            objectName: "downloadLinkButton"
            shortcut: "Ctrl+L"
            symbol: "link.badge.plus"
            tip: qsTr("Download from Share Link")
            onClicked: toolbar.paneState.showingDownloadLinkAlert = true
        }

        ToolbarIconButton {
            objectName: "refreshButton"
            shortcut: "F5"
            symbol: "arrow.clockwise"
            tip: qsTr("Refresh")
            onClicked: toolbar.controller.reload()
        }

        ToolbarIconButton {
            objectName: "uploadButton"
            shortcut: "Ctrl+U"
            symbol: "square.and.arrow.up"
            tip: qsTr("Upload File")
            onClicked: toolbar.paneState.showingUploadPicker = true
        }

        ToolbarIconButton {
            objectName: "uploadFolderButton"
            symbol: "folder.badge.arrow.up"
            tip: qsTr("Upload Folder\u2026")
            onClicked: toolbar.paneState.showingFolderPicker = true
        }

        ToolbarIconButton {
            objectName: "newFolderButton"
            shortcut: "Ctrl+Shift+N"
            symbol: "folder.badge.plus"
            tip: qsTr("New Folder")
            onClicked: toolbar.paneState.showingNewFolderAlert = true
        }

        ViewModeSwitch {
            objectName: "viewModeSwitch"
            controller: toolbar.controller
            Layout.leftMargin: 4
        }

        SortMenuButton {
            controller: toolbar.controller
        }

        Item {
            Layout.fillWidth: true
        }

        SearchField {
            id: search
            objectName: "searchField"
            visible: toolbar.showsSearchField
            // Its full width where the row has room; larger text takes it from the field.
            Layout.fillWidth: true
            Layout.preferredWidth: Theme.controlSize(220)
            Layout.maximumWidth: Theme.controlSize(220)
            Layout.minimumWidth: Theme.controlSize(120)
            controller: toolbar.controller
            onDismissed: toolbar.searchDismissed()
        }
    }
}
