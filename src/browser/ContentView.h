// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "browser/FilteredFilesModel.h"
#include "browser/FolderTreeModel.h"
#include "model/ApiResponse.h"
#include "model/Expected.h"
#include "model/FileInfo.h"
#include "model/Payloads.h"
#include "model/ViewOptions.h"
#include "service/CallHandle.h"
#include "service/ServiceError.h"
#include "transfers/DownloadManager.h"
#include "transfers/UploadManager.h"
#include "transfers/UploadPlanner.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

namespace quorvel {

class APIService;
class AuthManager;

// The state and operations of one main window: the listing of the current folder, the folder
// tree, the selection and the view options, and every call the window makes to the service.
// Views bind to it and forward actions; nothing here needs a view.
class ContentView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentDir READ currentDir WRITE setCurrentDir NOTIFY currentDirChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isNavigating READ isNavigating NOTIFY isNavigatingChanged)
    Q_PROPERTY(QStringList selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(
        ViewModeValue viewMode READ viewModeValue WRITE setViewModeValue NOTIFY viewModeChanged)
    Q_PROPERTY(double iconSize READ iconSize WRITE setIconSize NOTIFY iconSizeChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(SortOptionValue sortOption READ sortOptionValue WRITE setSortOptionValue NOTIFY
                   sortOptionChanged)
    Q_PROPERTY(SortOrderValue sortOrder READ sortOrderValue WRITE setSortOrderValue NOTIFY
                   sortOrderChanged)
    Q_PROPERTY(int fileCount READ fileCount NOTIFY filesChanged)
    Q_PROPERTY(FolderTreeModel *folderTree READ folderTree CONSTANT)
    // The listing as the pane shows it: searched and sorted by the options above.
    Q_PROPERTY(FilteredFilesModel *filteredFiles READ filteredFiles CONSTANT)
    Q_PROPERTY(DownloadManager *downloadManager READ downloadManager CONSTANT)
    Q_PROPERTY(UploadManager *uploadManager READ uploadManager CONSTANT)
    // Asks before an upload of this window would replace an entry of the drive.
    Q_PROPERTY(UploadPlanner *uploadPlanner READ uploadPlanner CONSTANT)
    // What the file pane's message strip says about the last failure the user should hear of;
    // empty while there is nothing to say.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool messageCanRetry READ messageCanRetry NOTIFY messageChanged)
    // The service refused a listing: the strip offers to sign in again.
    Q_PROPERTY(bool messageOffersSignIn READ messageOffersSignIn NOTIFY messageChanged)
    // The same for the sidebar's folder tree, which has a strip of its own.
    Q_PROPERTY(QString treeMessage READ treeMessage NOTIFY treeMessageChanged)

public:
    // The view options as QML sees them; the same cases as the records' enums.
    enum class ViewModeValue { List, Grid };
    Q_ENUM(ViewModeValue)
    enum class SortOptionValue { Name, Size, Date };
    Q_ENUM(SortOptionValue)
    enum class SortOrderValue { Ascending, Descending };
    Q_ENUM(SortOrderValue)

    static constexpr std::chrono::seconds kRenewalInterval{1800};
    static constexpr double kDefaultIconSize = 80;

    // The controller owns its download manager and shares the session store, the service and
    // the upload manager with the rest of the application.
    ContentView(APIService *service, AuthManager *auth, UploadManager *uploads,
                DownloadManager *downloads, QObject *parent = nullptr);
    ~ContentView() override;

    const QList<FileInfo> &files() const { return m_files; }
    int fileCount() const { return int(m_files.size()); }
    const std::optional<DirectoryNode> &directoryStructure() const { return m_structure; }
    FolderTreeModel *folderTree() { return &m_folderTree; }
    FilteredFilesModel *filteredFiles() { return &m_filteredFiles; }
    DownloadManager *downloadManager() const { return m_downloads; }
    UploadManager *uploadManager() const { return m_uploads; }
    UploadPlanner *uploadPlanner() { return &m_planner; }
    // Whether `files` shows the current folder as the drive holds it now, as far as this
    // window can tell: listed since the last change made from here or upload that ended there.
    bool isListingFresh() const;

    QString currentDir() const { return m_currentDir; }
    void setCurrentDir(const QString &dir);
    bool isLoading() const { return m_isLoading; }
    bool isNavigating() const { return m_isNavigating; }
    QStringList selection() const { return m_selection; }
    void setSelection(const QStringList &selection);
    ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ViewMode mode);
    double iconSize() const { return m_iconSize; }
    void setIconSize(double size);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    SortOption sortOption() const { return m_sortOption; }
    void setSortOption(SortOption option);
    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order);

    QString message() const { return m_message.text; }
    bool messageCanRetry() const { return bool(m_message.retry); }
    bool messageOffersSignIn() const { return m_message.offersSignIn; }
    QString treeMessage() const { return m_treeMessage; }

    // Where the user-facing log lines go: standard output unless a test listens itself.
    void setLogSink(std::function<void(const QString &)> sink) { m_log = std::move(sink); }
    // For tests: renewal on a shorter clock.
    void setRenewalInterval(std::chrono::milliseconds interval);

    Q_INVOKABLE void windowShown();
    Q_INVOKABLE void fetchFiles(const QString &dir);
    Q_INVOKABLE void reload() { fetchFiles(m_currentDir); }
    Q_INVOKABLE void fetchStructure();
    Q_INVOKABLE void uploadFile(const QUrl &url);
    // Local files and folders into the current folder, in the order given, asking once per taken
    // name; a folder goes up with everything below it. The folder shown reloads once, when all
    // of them have ended.
    Q_INVOKABLE void uploadFiles(const QList<QUrl> &urls);
    // A file through the save dialog; a folder, with everything below it, into a local folder
    // the user picks.
    Q_INVOKABLE void downloadFile(const QString &filename);
    // Several entries into one local folder the user picks, each file under its own name.
    Q_INVOKABLE void downloadFiles(const QStringList &filenames);
    // "Download" of the context menu: the whole selection when the entry is part of it.
    Q_INVOKABLE void downloadEntry(const QString &filename);
    Q_INVOKABLE void deleteFile(const QString &filename);
    Q_INVOKABLE void createFolder(const QString &name);
    Q_INVOKABLE void renameFile(const QString &original, const QString &newName);
    Q_INVOKABLE void shareFile(const QString &filename, bool share);
    Q_INVOKABLE void renewToken();
    // Opens an entry of the current folder as a folder.
    Q_INVOKABLE void navigateTo(const QString &filename);
    // Opens the folder holding the current one; at the root nothing happens.
    Q_INVOKABLE void openParent();
    // Uploads each dropped local file or folder in the order given; a drop is always accepted.
    Q_INVOKABLE bool dropFiles(const QList<QUrl> &urls);
    // The message strip's buttons: do again what failed, or close the strip.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void dismissMessage();
    // "Sign In Again": the session is given up and the window returns to the login screen.
    Q_INVOKABLE void signInAgain();
    Q_INVOKABLE void retryStructure() { fetchStructure(); }
    Q_INVOKABLE void dismissTreeMessage() { setTreeMessage({}); }

signals:
    void currentDirChanged();
    void isLoadingChanged();
    void isNavigatingChanged();
    void selectionChanged();
    void viewModeChanged();
    void iconSizeChanged();
    void searchTextChanged();
    void sortOptionChanged();
    void sortOrderChanged();
    void filesChanged();
    void directoryStructureChanged();
    void messageChanged();
    void treeMessageChanged();
    // "Sign In Again" was chosen; the session is given up right after.
    void signingInAgain();
    // A renewal's reply has been dealt with, whatever it held: after the token it brought, if
    // any, has been taken.
    void tokenRenewalEnded();

private:
    // What failed and what the strip offers. A listing's message goes when a listing succeeds;
    // an operation's stays until the next operation or until it is dismissed.
    struct Message {
        enum class Source { None, Listing, Operation };
        Source source = Source::None;
        QString text;
        std::function<void()> retry;
        bool offersSignIn = false;
    };
    void showMessage(Message message);
    void clearMessage(Message::Source source);
    void setTreeMessage(const QString &text);
    QString folderTitle(const QString &dir) const;

    ViewModeValue viewModeValue() const { return ViewModeValue(int(m_viewMode)); }
    void setViewModeValue(ViewModeValue v) { setViewMode(ViewMode(int(v))); }
    SortOptionValue sortOptionValue() const { return SortOptionValue(int(m_sortOption)); }
    void setSortOptionValue(SortOptionValue v) { setSortOption(SortOption(int(v))); }
    SortOrderValue sortOrderValue() const { return SortOrderValue(int(m_sortOrder)); }
    void setSortOrderValue(SortOrderValue v) { setSortOrder(SortOrder(int(v))); }

    std::optional<QString> sessionToken() const;
    void setLoading(bool loading);
    void setNavigating(bool navigating);
    void log(const QString &line) const;
    // The shape every changing operation shares: flag, call, reload on any reply, and on a
    // failure clear the flag and log.
    // `what` names the operation for the strip, as in "create the folder “Plans”".
    std::function<void(Expected<ApiResponse<QString>, ServiceError>)>
    reloadOnReply(const QString &what, std::function<void()> again);
    void change(const QString &endpoint, const QMap<QString, QString> &params, const QString &what);
    bool isFolder(const QString &filename) const;
    void downloadInto(const QString &folder, const QStringList &filenames, const QString &dir,
                      const QString &token);

    QPointer<APIService> m_service;
    QPointer<AuthManager> m_auth;
    QPointer<UploadManager> m_uploads;
    DownloadManager *m_downloads;

    QList<FileInfo> m_files;
    std::optional<DirectoryNode> m_structure;
    FolderTreeModel m_folderTree;
    FilteredFilesModel m_filteredFiles;
    QString m_currentDir;
    // The folder whose entries m_files holds.
    QString m_listedDir;
    Message m_message;
    QString m_treeMessage;
    bool m_isLoading = false;
    bool m_isNavigating = false;
    QStringList m_selection;
    ViewMode m_viewMode = ViewMode::list;
    double m_iconSize = kDefaultIconSize;
    QString m_searchText;
    SortOption m_sortOption = SortOption::name;
    SortOrder m_sortOrder = SortOrder::ascending;

    CallHandle m_fetchTask;
    quint64 m_fetchGeneration = 0;
    // Counts every change that may make `files` stale; a listing is fresh when it was asked for
    // after the last one.
    quint64 m_changeCount = 0;
    std::optional<quint64> m_listedAtChange;
    UploadPlanner m_planner;
    QTimer m_renewalTimer;
    bool m_shown = false;
    std::function<void(const QString &)> m_log;
};

} // namespace quorvel
