// SPDX-License-Identifier: Apache-2.0
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Quorvel.Core
import Quorvel.Styles
import Quorvel.FilePane

// The file pane: toolbar row, path bar, the folder as a list or a grid, and the pane's dialogs
// and upload picker. Everything it shows comes from the controller and every action goes back
// to it; what the pane keeps itself (which dialog is open, the fields' text) is `paneState`.
Item {
    id: pane
    objectName: "fileListView"

    required property ContentView controller
    property AuthManager authManager
    property string shareLinkRoot
    // The main window may carry the search field in its own toolbar instead.
    property bool showsSearchField: true
    // The transfer panel buttons, placed first in the toolbar row.
    property alias transferButtons: toolbar.transferButtons
    readonly property PaneState paneState: pstate

    // Opens an entry of the current folder as a folder; callers only pass folders.
    function navigateTo(filename) {
        controller.navigateTo(filename)
    }

    PaneState {
        id: pstate
        objectName: "paneState"
        controller: pane.controller
    }

    // The current entry and the selection of the list and the grid alike, so both survive a
    // switch of presentation.
    ListSelector {
        id: entrySelector
        files: pane.controller.filteredFiles
    }

    // The keys of the list and the grid, which hold the focus while the user moves through
    // the folder. `columns` and `pageRows` give the presentation's shape.
    function entryKey(event, view, columns, pageRows) {
        const row = (event.modifiers & Qt.AltModifier) ? -1
                                                        : entrySelector.target(event.key, columns,
                                                                               pageRows)
        if (row >= 0) {
            controller.selection = entrySelector.moveTo(controller.selection, row,
                                                        event.modifiers)
            view.positionViewAtIndex(row, ListView.Contain)
        } else if (event.matches(StandardKey.SelectAll)) {
            controller.selection = entrySelector.all()
        } else if (event.key === Qt.Key_Space && (event.modifiers & Qt.ControlModifier)) {
            controller.selection = entrySelector.toggleCurrent(controller.selection)
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            openCurrent()
        } else if (event.key === Qt.Key_Backspace) {
            controller.openParent()
        } else if (event.matches(StandardKey.Delete)) {
            deleteSelected()
        } else if (event.key === Qt.Key_F2) {
            if (entrySelector.current >= 0)
                pstate.openRename(entrySelector.currentName, entrySelector.currentName)
        } else if (event.key === Qt.Key_Menu
                   || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            menuForCurrent(view)
        } else {
            return
        }
        event.accepted = true
    }

    // Enter: a folder opens, a file downloads.
    function openCurrent() {
        if (entrySelector.current < 0)
            return
        if (entrySelector.currentIsFolder)
            navigateTo(entrySelector.currentName)
        else
            controller.downloadFile(entrySelector.currentName)
    }

    // Delete: one question for the whole selection.
    function deleteSelected() {
        pstate.askDeleteAll(controller.selection)
    }

    function menuForCurrent(view) {
        const row = entrySelector.current
        if (row < 0)
            return
        view.positionViewAtIndex(row, ListView.Contain)
        const entry = view.itemAtIndex(row)
        if (entry)
            menu.openFor(entry, true)
    }

    Shortcut {
        sequence: StandardKey.Find
        onActivated: toolbar.focusSearch()
    }
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        onActivated: pane.controller.reload()
    }
    Shortcut {
        sequence: "Ctrl+U"
        onActivated: pstate.showingUploadPicker = true
    }
    Shortcut {
        sequence: "Ctrl+Shift+N"
        onActivated: pstate.showingNewFolderAlert = true
    }
    Shortcut {
        sequence: "Ctrl+L"
        onActivated: pstate.showingDownloadLinkAlert = true
    }
    Shortcut {
        sequence: "Alt+Up"
        onActivated: pane.controller.openParent()
    }

    // Gives the keyboard to the folder's entries, as after the search field's Escape.
    function focusEntries() {
        if (presentation.item)
            presentation.item.forceActiveFocus()
    }

    // A closed menu or dialog hands the keyboard back to the entries, unless it opened a dialog.
    function restoreFocus() {
        if (!pstate.showingNewFolderAlert && !pstate.showingRenameAlert
                && !pstate.showingDownloadLinkAlert && !pstate.showingDeleteAlert)
            focusEntries()
    }

    // Dropped files upload into the folder shown; the drop is taken whatever it holds, and
    // nothing is drawn while files hover.
    DropArea {
        id: dropArea
        objectName: "fileDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        // Copy from the first hover on: the source reads the action from the drag as well as
        // the drop, and a Move lets a file manager delete the original.
        onEntered: drag => drag.accept(Qt.CopyAction)
        onPositionChanged: drag => drag.accept(Qt.CopyAction)
        onDropped: drop => {
            drop.accept(Qt.CopyAction)
            pane.controller.dropFiles(drop.urls)
        }
    }

    ColumnLayout {
        id: body
        objectName: "paneBody"
        anchors.fill: parent
        spacing: 0
        enabled: !pane.controller.isNavigating

        PaneToolbar {
            id: toolbar
            Layout.fillWidth: true
            controller: pane.controller
            paneState: pstate
            showsSearchField: pane.showsSearchField
            onSearchDismissed: pane.focusEntries()
        }

        PathBar {
            Layout.fillWidth: true
            controller: pane.controller
        }

        MessageStrip {
            objectName: "paneMessageStrip"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: visible ? 8 : 0
            text: pane.controller.message
            canRetry: pane.controller.messageCanRetry
            offersSignIn: pane.controller.messageOffersSignIn
            onRetryClicked: pane.controller.retry()
            onSignInClicked: pane.controller.signInAgain()
            onDismissClicked: pane.controller.dismissMessage()
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
        }

        Item {
            id: content
            objectName: "paneContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            readonly property bool showsEmptyState: pane.controller.filteredFiles.sourceIsEmpty
                                                    && !pane.controller.isLoading

            EmptyStateView {
                anchors.fill: parent
                visible: content.showsEmptyState
            }

            Loader {
                id: presentation
                objectName: "presentationLoader"
                anchors.fill: parent
                focus: true
                // A new presentation takes the keyboard, as the one it replaces had it.
                onLoaded: item.forceActiveFocus()
                active: !content.showsEmptyState
                sourceComponent: pane.controller.viewMode === ContentView.Grid ? gridComponent
                                                                               : listComponent
            }

            LoadingOverlay {
                anchors.centerIn: parent
                shown: pane.controller.isLoading
            }
        }
    }

    Component {
        id: listComponent
        FileListViewContent {
            id: listContent
            controller: pane.controller
            authManager: pane.authManager
            contextMenu: menu
            selector: entrySelector
            Keys.onPressed: event => pane.entryKey(event, listContent, 1,
                                                   Math.floor(listContent.height / 48))
        }
    }

    Component {
        id: gridComponent
        FileGridViewContent {
            id: gridContent
            controller: pane.controller
            authManager: pane.authManager
            contextMenu: menu
            selector: entrySelector
            iconSize: pane.controller.iconSize
            Keys.onPressed: event => pane.entryKey(event, gridContent, gridContent.columnCount,
                                                   Math.floor(gridContent.height
                                                              / gridContent.cellHeight))
        }
    }

    FileContextMenu {
        id: menu
        shareLinkRoot: pane.shareLinkRoot
        onOpenRequested: name => pane.navigateTo(name)
        onDownloadRequested: name => pane.controller.downloadEntry(name)
        onShareRequested: (name, share) => pane.controller.shareFile(name, share)
        onRenameRequested: (name, proposed) => pstate.openRename(name, proposed)
        onDeleteRequested: name => pstate.askDelete(name)
        onClosed: pane.restoreFocus()
    }

    FieldDialog {
        objectName: "newFolderDialog"
        title: qsTr("New Folder")
        placeholder: qsTr("Name")
        acceptText: qsTr("Create")
        shown: pstate.showingNewFolderAlert
        text: pstate.newFolderName
        onTextEdited: value => pstate.newFolderName = value
        onConfirmed: pstate.createFolder()
        onCancelled: pstate.cancelNewFolder()
        onClosed: pane.restoreFocus()
    }

    FieldDialog {
        objectName: "renameDialog"
        title: qsTr("Rename")
        placeholder: qsTr("New Name")
        acceptText: qsTr("Rename")
        shown: pstate.showingRenameAlert
        text: pstate.newName
        onTextEdited: value => pstate.newName = value
        onConfirmed: pstate.rename()
        onCancelled: pstate.cancelRename()
        onClosed: pane.restoreFocus()
    }

    FieldDialog {
        objectName: "downloadLinkDialog"
        title: qsTr("Download from Link")
        placeholder: qsTr("Share link")
        acceptText: qsTr("Download")
        shown: pstate.showingDownloadLinkAlert
        text: pstate.shareLinkInput
        onTextEdited: value => pstate.shareLinkInput = value
        onConfirmed: pstate.downloadFromLink()
        onCancelled: pstate.cancelDownloadLink()
        onClosed: pane.restoreFocus()
    }

    QuestionDialog {
        objectName: "deleteQuestion"
        title: pstate.deleteCount > 1 ? qsTr("Delete %n items?", "", pstate.deleteCount)
                                      : qsTr("Delete “%1”?").arg(pstate.deleteTarget)
        message: pstate.deleteCount > 1
                 ? qsTr("%n items will be deleted from the drive, with everything in the folders among them. This cannot be undone.", "", pstate.deleteCount)
                 : pstate.deleteTargetIsFolder
                 ? qsTr("The folder “%1” and everything in it will be deleted from the drive. This cannot be undone.").arg(pstate.deleteTarget)
                 : qsTr("“%1” will be deleted from the drive. This cannot be undone.").arg(pstate.deleteTarget)
        acceptText: qsTr("Delete")
        shown: pstate.showingDeleteAlert
        onConfirmed: pstate.confirmDelete()
        onCancelled: pstate.cancelDelete()
        onClosed: pane.restoreFocus()
    }

    FileDialog {
        id: uploadPicker
        objectName: "uploadPicker"
        title: qsTr("Upload File")
        fileMode: FileDialog.OpenFiles
        currentFolder: pstate.pickerFolder
        // The pane may be built before it is placed in a window; the picker needs one to open.
        parentWindow: pane.Window.window
        // Opened by the flag; the picker's own closing resets it.
        property bool shown: pstate.showingUploadPicker
        onShownChanged: shown ? open() : close()
        onAccepted: pstate.uploadPickedFiles(selectedFiles)
        onRejected: pstate.showingUploadPicker = false
    }

    DialogModality {
        objectName: "uploadPickerModality"
        dialog: uploadPicker
    }

    FolderDialog {
        id: folderPicker
        objectName: "folderPicker"
        title: qsTr("Upload Folder")
        parentWindow: pane.Window.window
        currentFolder: pstate.pickerFolder
        property bool shown: pstate.showingFolderPicker
        onShownChanged: shown ? open() : close()
        onAccepted: pstate.folderPicked(selectedFolder)
        onRejected: pstate.showingFolderPicker = false
    }

    DialogModality {
        objectName: "folderPickerModality"
        dialog: folderPicker
    }
}
