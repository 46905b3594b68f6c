// SPDX-License-Identifier: Apache-2.0
#include "PaneState.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "browser/FolderPaths.h"
#include "transfers/DownloadManager.h"

namespace quorvel::filepane {

namespace {

// Holds the open or closed state and typed text behind the file pane's dialogs and pickers, and
// passes their answers on to a ContentView. An answer closes its dialog first, then forwards the
// stored text or targets, skipping that step when no controller is set. Plain setters share
// assign(), which stores a differing value before emitting, so a slot reads the new value and an
// equal one raises no signal. The folder of the last pick goes to QSettings for the next one.
template <typename T, typename Signal>
void assign(PaneState *state, T &field, const T &value, Signal changed) {
    if (field == value)
        return;
    field = value;
    emit(state->*changed)();
}

} // namespace

void PaneState::setController(ContentView *controller) {
    if (controller == m_controller)
        return;
    m_controller = controller;
    emit controllerChanged();
}

void PaneState::setShowingUploadPicker(bool showing) {
    assign(this, m_showingUploadPicker, showing, &PaneState::showingUploadPickerChanged);
}

void PaneState::setShowingNewFolderAlert(bool showing) {
    assign(this, m_showingNewFolderAlert, showing, &PaneState::showingNewFolderAlertChanged);
}

void PaneState::setNewFolderName(const QString &name) {
    assign(this, m_newFolderName, name, &PaneState::newFolderNameChanged);
}

void PaneState::setShowingRenameAlert(bool showing) {
    assign(this, m_showingRenameAlert, showing, &PaneState::showingRenameAlertChanged);
}

void PaneState::setNewName(const QString &name) {
    assign(this, m_newName, name, &PaneState::newNameChanged);
}

void PaneState::setShowingDownloadLinkAlert(bool showing) {
    assign(this, m_showingDownloadLinkAlert, showing, &PaneState::showingDownloadLinkAlertChanged);
}

void PaneState::setShareLinkInput(const QString &text) {
    assign(this, m_shareLinkInput, text, &PaneState::shareLinkInputChanged);
}

// The name is handed over before the field is cleared; the other order would send an empty name.
void PaneState::createFolder() {
    setShowingNewFolderAlert(false);
    if (m_controller)
        m_controller->createFolder(m_newFolderName);
    setNewFolderName({});
}

void PaneState::cancelNewFolder() {
    setShowingNewFolderAlert(false);
    setNewFolderName({});
}

// Target and name are in place before the flag turns true, so whatever reacts to the opening reads
// the new entry, not the last one.
void PaneState::openRename(const QString &target, const QString &proposedName) {
    assign(this, m_renameTarget, target, &PaneState::renameTargetChanged);
    setNewName(proposedName);
    setShowingRenameAlert(true);
}

void PaneState::rename() {
    setShowingRenameAlert(false);
    if (m_controller)
        m_controller->renameFile(m_renameTarget, m_newName);
}

void PaneState::cancelRename() {
    setShowingRenameAlert(false);
}

void PaneState::downloadFromLink() {
    setShowingDownloadLinkAlert(false);
    // Extracted while the input still holds the link; the input is cleared at the end whether or
    // not a download started.
    const QString token = shareTokenFromLink(m_shareLinkInput);
    if (!token.isEmpty() && m_controller && m_controller->downloadManager())
        m_controller->downloadManager()->startSharedDownload(token);
    setShareLinkInput({});
}

void PaneState::cancelDownloadLink() {
    setShowingDownloadLinkAlert(false);
    setShareLinkInput({});
}

void PaneState::uploadPicked(const QUrl &file) {
    uploadPickedFiles({file});
}

void PaneState::uploadPickedFiles(const QList<QUrl> &files) {
    setShowingUploadPicker(false);
    // Unusable URLs are dropped singly, so a mixed pick still uploads the rest in order. If none
    // is left, the remembered folder stays as it was.
    QList<QUrl> picked;
    for (const QUrl &file : files) {
        if (file.isValid() && !file.isEmpty())
            picked.append(file);
    }
    if (picked.isEmpty())
        return;
    rememberPickerFolder(QFileInfo(picked.first().toLocalFile()).absolutePath());
    if (m_controller)
        m_controller->uploadFiles(picked);
}

void PaneState::setShowingFolderPicker(bool showing) {
    if (m_showingFolderPicker == showing)
        return;
    m_showingFolderPicker = showing;
    emit showingFolderPickerChanged();
}

// cleanPath() matters for a trailing slash: /data/photos/ becomes /data/photos, whose
// absolutePath() is /data, while the raw form would give /data/photos itself.
void PaneState::folderPicked(const QUrl &folder) {
    setShowingFolderPicker(false);
    if (!folder.isValid() || folder.isEmpty())
        return;
    // The next pick opens beside this folder, not inside it.
    rememberPickerFolder(QFileInfo(QDir::cleanPath(folder.toLocalFile())).absolutePath());
    if (m_controller)
        m_controller->uploadFiles({folder});
}

// The stored folder is checked on each read, so one that no longer exists falls back to home.
QUrl PaneState::pickerFolder() const {
    const QString last = QSettings().value(QLatin1String(kPickerFolderKey)).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return QUrl::fromLocalFile(last);
    return QUrl::fromLocalFile(QDir::homePath());
}

void PaneState::rememberPickerFolder(const QString &folder) {
    if (folder.isEmpty())
        return;
    QSettings settings;
    if (settings.value(QLatin1String(kPickerFolderKey)).toString() == folder)
        return;
    settings.setValue(QLatin1String(kPickerFolderKey), folder);
    emit pickerFolderChanged();
}

// The kind is looked up by name in the controller's files; a name not found there counts as no
// folder. The alert's properties share one signal, so all are set before it is emitted.
void PaneState::askDelete(const QString &target) {
    bool isFolder = false;
    if (m_controller) {
        for (const FileInfo &file : m_controller->files()) {
            if (file.filename == target) {
                isFolder = file.isfolder;
                break;
            }
        }
    }
    m_deleteTarget = target;
    m_deleteTargets = {target};
    m_deleteTargetIsFolder = isFolder;
    m_showingDeleteAlert = true;
    emit deleteAlertChanged();
}

void PaneState::askDeleteAll(const QStringList &targets) {
    if (targets.isEmpty())
        return;
    // Opens the question on the first entry with a count of 1. For three targets the list is then
    // replaced and a second signal brings the count to 3; the name and folder flag still describe
    // the first.
    askDelete(targets.first());
    if (targets.size() == 1)
        return;
    m_deleteTargets = targets;
    emit deleteAlertChanged();
}

void PaneState::confirmDelete() {
    // The targets outlive the question, so this check is what keeps a repeated confirm, or one
    // after a cancel, from sending them again.
    if (!m_showingDeleteAlert)
        return;
    m_showingDeleteAlert = false;
    emit deleteAlertChanged();
    if (!m_controller)
        return;
    for (const QString &target : std::as_const(m_deleteTargets))
        m_controller->deleteFile(target);
}

void PaneState::cancelDelete() {
    if (!m_showingDeleteAlert)
        return;
    m_showingDeleteAlert = false;
    emit deleteAlertChanged();
}

} // namespace quorvel::filepane
