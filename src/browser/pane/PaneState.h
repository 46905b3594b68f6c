// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "browser/ContentView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqml.h>

namespace quorvel::filepane {

// What the file pane keeps of its own: which dialog or picker is open and the text in each
// dialog's field. Every dialog button lands here; what it sends goes through the controller.
// The pane validates nothing: empty or unchanged names are passed on as typed.
class PaneState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::ContentView *controller READ controller WRITE setController NOTIFY
                   controllerChanged)
    Q_PROPERTY(bool showingUploadPicker READ showingUploadPicker WRITE setShowingUploadPicker NOTIFY
                   showingUploadPickerChanged)
    Q_PROPERTY(bool showingFolderPicker READ showingFolderPicker WRITE setShowingFolderPicker NOTIFY
                   showingFolderPickerChanged)
    // Where the pickers open: the user's home folder the first time, then the folder of the
    // last pick, kept in the per-user settings across runs.
    Q_PROPERTY(QUrl pickerFolder READ pickerFolder NOTIFY pickerFolderChanged)
    Q_PROPERTY(bool showingNewFolderAlert READ showingNewFolderAlert WRITE setShowingNewFolderAlert
                   NOTIFY showingNewFolderAlertChanged)
    Q_PROPERTY(
        QString newFolderName READ newFolderName WRITE setNewFolderName NOTIFY newFolderNameChanged)
    Q_PROPERTY(bool showingRenameAlert READ showingRenameAlert WRITE setShowingRenameAlert NOTIFY
                   showingRenameAlertChanged)
    Q_PROPERTY(QString renameTarget READ renameTarget NOTIFY renameTargetChanged)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)
    Q_PROPERTY(bool showingDownloadLinkAlert READ showingDownloadLinkAlert WRITE
                   setShowingDownloadLinkAlert NOTIFY showingDownloadLinkAlertChanged)
    Q_PROPERTY(QString shareLinkInput READ shareLinkInput WRITE setShareLinkInput NOTIFY
                   shareLinkInputChanged)
    // The question before a delete: which entry, and whether it is a folder (its contents go too).
    Q_PROPERTY(bool showingDeleteAlert READ showingDeleteAlert NOTIFY deleteAlertChanged)
    Q_PROPERTY(QString deleteTarget READ deleteTarget NOTIFY deleteAlertChanged)
    Q_PROPERTY(bool deleteTargetIsFolder READ deleteTargetIsFolder NOTIFY deleteAlertChanged)
    // How many entries the question is about; more than one asks once for all of them.
    Q_PROPERTY(int deleteCount READ deleteCount NOTIFY deleteAlertChanged)

public:
    using QObject::QObject;

    ContentView *controller() const { return m_controller; }
    void setController(ContentView *controller);

    bool showingUploadPicker() const { return m_showingUploadPicker; }
    void setShowingUploadPicker(bool showing);
    bool showingFolderPicker() const { return m_showingFolderPicker; }
    void setShowingFolderPicker(bool showing);
    QUrl pickerFolder() const;
    static constexpr const char *kPickerFolderKey = "lastUploadFolder";
    bool showingNewFolderAlert() const { return m_showingNewFolderAlert; }
    void setShowingNewFolderAlert(bool showing);
    QString newFolderName() const { return m_newFolderName; }
    void setNewFolderName(const QString &name);
    bool showingRenameAlert() const { return m_showingRenameAlert; }
    void setShowingRenameAlert(bool showing);
    QString renameTarget() const { return m_renameTarget; }
    QString newName() const { return m_newName; }
    void setNewName(const QString &name);
    bool showingDownloadLinkAlert() const { return m_showingDownloadLinkAlert; }
    void setShowingDownloadLinkAlert(bool showing);
    QString shareLinkInput() const { return m_shareLinkInput; }
    void setShareLinkInput(const QString &text);

    // "Create" and "Cancel" of "New Folder": both leave the field empty for the next time.
    Q_INVOKABLE void createFolder();
    Q_INVOKABLE void cancelNewFolder();
    // What the list, the grid and the context menu call for "Rename": the dialog opens on
    // `target` with `proposedName` in its field.
    Q_INVOKABLE void openRename(const QString &target, const QString &proposedName);
    Q_INVOKABLE void rename();
    Q_INVOKABLE void cancelRename();
    // "Download" and "Cancel" of "Download from Link". A link that yields no token starts
    // nothing and says nothing.
    Q_INVOKABLE void downloadFromLink();
    Q_INVOKABLE void cancelDownloadLink();
    bool showingDeleteAlert() const { return m_showingDeleteAlert; }
    QString deleteTarget() const { return m_deleteTarget; }
    bool deleteTargetIsFolder() const { return m_deleteTargetIsFolder; }
    int deleteCount() const { return int(m_deleteTargets.size()); }
    // Every way to delete an entry asks first: "Delete" sends it, "Cancel" leaves it.
    Q_INVOKABLE void askDelete(const QString &target);
    // The Delete key over a selection: one question, then every entry is sent. An empty
    // selection asks nothing.
    Q_INVOKABLE void askDeleteAll(const QStringList &targets);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    // The upload picker's answer; a failure or a cancel brings no URL and changes nothing.
    Q_INVOKABLE void uploadPicked(const QUrl &file);
    // Several files, in the order the picker gives them, like a drop.
    Q_INVOKABLE void uploadPickedFiles(const QList<QUrl> &files);
    // "Upload Folder…": the folder with everything below it.
    Q_INVOKABLE void folderPicked(const QUrl &folder);

signals:
    void controllerChanged();
    void showingUploadPickerChanged();
    void showingFolderPickerChanged();
    void pickerFolderChanged();
    void showingNewFolderAlertChanged();
    void newFolderNameChanged();
    void showingRenameAlertChanged();
    void renameTargetChanged();
    void newNameChanged();
    void showingDownloadLinkAlertChanged();
    void shareLinkInputChanged();
    void deleteAlertChanged();

private:
    QPointer<ContentView> m_controller;
    void rememberPickerFolder(const QString &folder);

    bool m_showingUploadPicker = false;
    bool m_showingFolderPicker = false;
    bool m_showingNewFolderAlert = false;
    QString m_newFolderName;
    bool m_showingRenameAlert = false;
    QString m_renameTarget;
    QString m_newName;
    bool m_showingDownloadLinkAlert = false;
    QString m_shareLinkInput;
    bool m_showingDeleteAlert = false;
    QString m_deleteTarget;
    QStringList m_deleteTargets;
    bool m_deleteTargetIsFolder = false;
};

} // namespace quorvel::filepane
