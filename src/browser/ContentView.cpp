// SPDX-License-Identifier: Apache-2.0
#include "browser/ContentView.h"

#include "browser/FolderPaths.h"
#include "service/APIService.h"
#include "session/AuthManager.h"
#include "transfers/DownloadManager.h"
#include "transfers/FolderDownload.h"
#include "transfers/UploadManager.h"

#include <cstdio>

namespace quorvel {

namespace {

// The service's own words when it gave any, else nothing.
QString serviceWords(const std::optional<QString> &errMsg) {
    // Trimmed, so that a message of blanks only counts as no reason in withReason().
    return errMsg ? errMsg->trimmed() : QString();
}

// The full stop is added only when there is no reason: "X" becomes "X.", while "X" with the reason
// "r" becomes "X: r" and ends as the reason ends.
QString withReason(const QString &sentence, const QString &reason) {
    return reason.isEmpty() ? sentence + u'.' : sentence + QStringLiteral(": ") + reason;
}

void writeToStandardOutput(const QString &line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Standard output is buffered when it goes to a pipe or a file; without the flush a line could
    // appear much later.
    std::fflush(stdout);
}

} // namespace

ContentView::ContentView(APIService *service, AuthManager *auth, UploadManager *uploads,
                         DownloadManager *downloads, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_auth(auth)
    , m_uploads(uploads)
    , m_downloads(downloads)
    , m_planner(uploads)
    , m_log(writeToStandardOutput) {
    // Reparented, so the download manager is destroyed with this view at the latest. The service,
    // session and upload objects are not taken over here.
    if (m_downloads)
        m_downloads->setParent(this);
    if (m_uploads) {
        // An upload that ends here, from this window or the tray panel, changes the folder.
        connect(m_uploads, &UploadManager::uploadFinished, this, [this](const QString &dir) {
            // Counting the change makes a listing requested before the upload ended stale for
            // isListingFresh().
            if (dir == m_currentDir)
                ++m_changeCount;
        });
    }
    m_renewalTimer.setInterval(kRenewalInterval);
    m_renewalTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_renewalTimer, &QTimer::timeout, this, &ContentView::renewToken);
    // The filtered list is fed by this object's own change signals. Code that alters the files,
    // the search text or the sorting must emit the matching signal, or the filtered list keeps the
    // old values.
    connect(this, &ContentView::filesChanged, this, [this] { m_filteredFiles.setFiles(m_files); });
    connect(this, &ContentView::searchTextChanged, this,
            [this] { m_filteredFiles.setSearchText(m_searchText); });
    connect(this, &ContentView::sortOptionChanged, this,
            [this] { m_filteredFiles.setSortOption(m_sortOption); });
    connect(this, &ContentView::sortOrderChanged, this,
            [this] { m_filteredFiles.setSortOrder(m_sortOrder); });
}

ContentView::~ContentView() {
    m_fetchTask.cancel();
}

void ContentView::setRenewalInterval(std::chrono::milliseconds interval) {
    m_renewalTimer.setInterval(interval);
}

std::optional<QString> ContentView::sessionToken() const {
    // A value here also means that m_service is set, so callers that check the token first use the
    // service without a null check of their own.
    if (!m_auth || !m_service || !m_auth->hasToken())
        return std::nullopt;
    return m_auth->token();
}

void ContentView::log(const QString &line) const {
    if (m_log)
        m_log(line);
}

void ContentView::windowShown() {
    // Showing the window again lists the folder again but leaves the timer running, so repeated
    // hiding and showing cannot keep putting the renewal off.
    if (!m_shown) {
        m_shown = true;
        // The first renewal comes one interval after the window first appears.
        m_renewalTimer.start();
    }
    fetchFiles(m_currentDir);
}

void ContentView::setCurrentDir(const QString &dir) {
    if (dir == m_currentDir)
        return;
    // The count and the path both change before fetchFiles(), which records the new count for its
    // listing. The selection is emptied because its names belong to the folder being left.
    ++m_changeCount;
    m_currentDir = dir;
    emit currentDirChanged();
    fetchFiles(dir);
    setSelection({});
}

void ContentView::navigateTo(const QString &filename) {
    setCurrentDir(joinPath(m_currentDir, filename));
}

void ContentView::openParent() {
    setCurrentDir(parentPath(m_currentDir));
}

void ContentView::setSelection(const QStringList &selection) {
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void ContentView::setViewMode(ViewMode mode) {
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    emit viewModeChanged();
}

void ContentView::setIconSize(double size) {
    // A relative comparison, so a mere rounding difference between two doubles is not announced as
    // a change.
    if (qFuzzyCompare(size, m_iconSize))
        return;
    m_iconSize = size;
    emit iconSizeChanged();
}

void ContentView::setSearchText(const QString &text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
}

void ContentView::setSortOption(SortOption option) {
    if (option == m_sortOption)
        return;
    m_sortOption = option;
    emit sortOptionChanged();
}

void ContentView::setSortOrder(SortOrder order) {
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    emit sortOrderChanged();
}

void ContentView::setLoading(bool loading) {
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void ContentView::setNavigating(bool navigating) {
    if (navigating == m_isNavigating)
        return;
    m_isNavigating = navigating;
    emit isNavigatingChanged();
}

void ContentView::fetchFiles(const QString &dir) {
    const auto token = sessionToken();
    if (!token)
        return;
    // Only the newest listing may touch the state; a replaced one ends silently. The count moves
    // first because aborting a reply reports its end at once, inside cancel().
    const quint64 generation = ++m_fetchGeneration;
    // The count as it stands when the request goes out. If it moves from 4 to 5 while the reply is
    // on its way, the listing is recorded as of 4 and isListingFresh() stays false, since the
    // reply may predate the change.
    const quint64 changeCount = m_changeCount;
    m_fetchTask.cancel();
    setLoading(true);
    setNavigating(true);
    m_fetchTask = m_service->request<ViewAllData>(
        QStringLiteral("viewAll.php"),
        {{QStringLiteral("token"), *token}, {QStringLiteral("dir"), dir}}, this,
        [this, generation, changeCount, dir](ServiceReply<ViewAllData> reply) {
            if (generation != m_fetchGeneration)
                return;
            m_fetchTask = {};
            setLoading(false);
            setNavigating(false);
            // Two failures are told apart: no reply value at all, which carries an error, and a
            // reply whose status is not success, which may carry the service's words. Only the
            // second marks the message as refused.
            const bool refused = reply && !reply->isSuccess();
            if (!reply || refused) {
                // Never the previous folder's entries under the new folder's path.
                if (m_listedDir != dir && !m_files.isEmpty()) {
                    m_files.clear();
                    emit filesChanged();
                }
                // Set on failure too, so m_listedDir keeps naming the folder m_files stands for:
                // the list is now either empty or left from an earlier listing of this same
                // folder. A failed reload therefore keeps its entries on screen.
                m_listedDir = dir;
                Message failed{Message::Source::Listing, {}, [this] { reload(); }, refused};
                if (refused)
                    failed.text =
                        withReason(tr("The service refused to list “%1”").arg(folderTitle(dir)),
                                   serviceWords(reply->errMsg));
                else
                    failed.text = withReason(tr("“%1” could not be listed").arg(folderTitle(dir)),
                                             reply.error().shownDescription());
                showMessage(std::move(failed));
                if (!reply)
                    log(reply.error().description);
                return;
            }
            if (!reply->data)
                return;
            // A good listing takes away only a listing failure; a message about a failed delete or
            // rename stays on show.
            clearMessage(Message::Source::Listing);
            m_listedDir = dir;
            // Data without a file list is taken as an empty folder.
            m_files = reply->data->files.value_or(QList<FileInfo>());
            // Only a listing of the folder now shown may vouch for it in isListingFresh().
            if (dir == m_currentDir)
                m_listedAtChange = changeCount;
            emit filesChanged();
            if (reply->data->storage && m_auth)
                m_auth->setStorage(*reply->data->storage);
        });
    // Sent alongside the listing rather than after its reply, so the tree is refreshed even when
    // the listing fails.
    fetchStructure();
}

void ContentView::fetchStructure() {
    const auto token = sessionToken();
    if (!token)
        return;
    m_service->dirList(*token, this, [this](ServiceReply<DirectoryStructure> reply) {
        if (!reply) {
            // Tree failures have a text of their own, so they do not replace the message about a
            // listing or an operation.
            setTreeMessage(withReason(tr("The folder tree could not be loaded"),
                                      reply.error().shownDescription()));
            log(QStringLiteral("Fetch structure error: ") + reply.error().description);
            return;
        }
        if (!reply->isSuccess()) {
            setTreeMessage(
                withReason(tr("The service refused the folder tree"), serviceWords(reply->errMsg)));
            return;
        }
        // A success without a structure leaves the earlier tree, and any message about it, as they
        // are.
        if (!reply->data || !reply->data->structure)
            return;
        setTreeMessage({});
        m_structure = reply->data->structure;
        m_folderTree.setTree(m_structure);
        emit directoryStructureChanged();
    });
}

void ContentView::renewToken() {
    const auto token = sessionToken();
    if (!token)
        return;
    m_service->renewToken(*token, this, [this](ServiceReply<QString> reply) {
        if (!reply) {
            // A failed renewal is only logged: the present token stays in use and the timer asks
            // again after the next interval.
            log(QStringLiteral("Token renewal failed: ") + reply.error().description);
        } else if (reply->token && !reply->token->isEmpty() && m_auth) {
            // The status is not consulted: a fresh token is taken wherever it comes.
            m_auth->login(*reply->token);
        }
        // Emitted for each reply, renewed or not. When there was no token to begin with, no
        // request goes out and this is not emitted.
        emit tokenRenewalEnded();
    });
}

void ContentView::uploadFile(const QUrl &url) {
    uploadFiles({url});
}

bool ContentView::isListingFresh() const {
    // The stored listing must have been requested at the present change count, and no listing may
    // be under way. A rename raises the count at once, so from then on the list is not relied on
    // until a newer listing succeeds.
    return m_listedAtChange == m_changeCount && !m_isLoading && !m_isNavigating;
}

void ContentView::uploadFiles(const QList<QUrl> &urls) {
    const auto token = sessionToken();
    if (!token || !m_uploads || urls.isEmpty())
        return;
    QStringList paths;
    for (const QUrl &url : urls)
        paths.append(url.toLocalFile());
    FolderListings known;
    // The planner is told what the folder holds only while that is known to be current. Otherwise
    // the map stays empty, which says nothing about the folder rather than something outdated.
    if (isListingFresh()) {
        QList<ListedEntry> entries;
        for (const FileInfo &file : std::as_const(m_files))
            entries.append({file.filename, file.isfolder});
        known.insert(m_currentDir, std::move(entries));
    }
    // The upload may end after this view is gone, so the callback checks a QPointer instead of
    // holding a bare this.
    QPointer<ContentView> self(this);
    m_planner.submit(UploadPlanner::entriesInto(paths, m_currentDir), *token, std::move(known),
                     [self] {
                         // The folder shown when the upload ends, which may not be the one it
                         // went into.
                         if (self)
                             self->reload();
                     });
}

bool ContentView::isFolder(const QString &filename) const {
    for (const FileInfo &file : m_files) {
        if (file.filename == filename)
            return file.isfolder;
    }
    // A name that is not in the listing is treated as a plain file.
    return false;
}

void ContentView::downloadFile(const QString &filename) {
    const auto token = sessionToken();
    if (!token || !m_downloads)
        return;
    // The two download methods hand over to each other by kind: a folder goes to downloadFiles(),
    // which sends a single plain file back here. Both ask isFolder() about the same listing, so
    // the call cannot go round in circles.
    if (isFolder(filename)) {
        downloadFiles({filename});
        return;
    }
    m_downloads->startDownload(filename, m_currentDir, *token);
}

void ContentView::downloadEntry(const QString &filename) {
    // An entry inside a multiple selection stands for the whole selection. With "a" and "b"
    // selected, asking for "a" downloads both, while asking for "c" downloads "c" alone.
    if (m_selection.size() > 1 && m_selection.contains(filename))
        downloadFiles(m_selection);
    else
        downloadFile(filename);
}

void ContentView::downloadFiles(const QStringList &filenames) {
    const auto token = sessionToken();
    if (!token || !m_downloads || filenames.isEmpty())
        return;
    if (filenames.size() == 1 && !isFolder(filenames.first())) {
        downloadFile(filenames.first());
        return;
    }
    QPointer<ContentView> self(this);
    // Copied before the dialog opens, so that moving to another folder while it is open does not
    // change where the files are fetched from.
    const QString dir = m_currentDir;
    m_downloads->saveDialog()->chooseFolder(
        [self, filenames, dir, token = *token](std::optional<QString> folder) {
            // A cancelled dialog, an empty choice or a view that has gone ends the request without
            // a message.
            if (self && folder && !folder->isEmpty())
                self->downloadInto(*folder, filenames, dir, token);
        });
}

void ContentView::downloadInto(const QString &folder, const QStringList &filenames,
                               const QString &dir, const QString &token) {
    QStringList files;
    for (const QString &name : filenames) {
        if (isFolder(name))
            FolderDownload::start(m_downloads, m_service, dir, name, token, folder);
        else
            files.append(name);
    }
    // Folders have each started a download of their own above; the plain files go together in one
    // call.
    m_downloads->saveFilesInto(folder, files, dir, token);
}

std::function<void(Expected<ApiResponse<QString>, ServiceError>)>
ContentView::reloadOnReply(const QString &what, std::function<void()> again) {
    // These two lines run while the caller is still building the request's arguments, so the view
    // shows loading, without the last operation's message, before anything is sent. Only the
    // returned function waits for the reply.
    setLoading(true);
    clearMessage(Message::Source::Operation);
    return [this, what, again = std::move(again)](ServiceReply<QString> reply) {
        if (!reply) {
            // No listing follows on this path, so nothing else would end the loading state begun
            // when the request was made.
            setLoading(false);
            log(reply.error().description);
            showMessage({Message::Source::Operation,
                         withReason(tr("Could not %1").arg(what), reply.error().shownDescription()),
                         again, false});
            return;
        }
        // A refusal is said once; sent again it would be refused again.
        if (!reply->isSuccess())
            showMessage(
                {Message::Source::Operation,
                 withReason(tr("The service did not %1").arg(what), serviceWords(reply->errMsg)),
                 {},
                 false});
        // Whatever the status says, the folder is listed again to show what the service kept.
        reload();
    };
}

void ContentView::change(const QString &endpoint, const QMap<QString, QString> &params,
                         const QString &what) {
    // Raised when the request is sent, not when it is answered: the service may act at any moment
    // from here on. Even if no reply arrives, the change may have been made, so the old listing
    // stays stale.
    ++m_changeCount;
    QPointer<ContentView> self(this);
    // A retry resends the parameters as they were. A delete begun in folder "a" is retried in "a",
    // even if the user has since opened "b".
    auto again = [self, endpoint, params, what] {
        if (self)
            self->change(endpoint, params, what);
    };
    m_service->request<QString>(endpoint, params, this, reloadOnReply(what, again));
}

void ContentView::showMessage(Message message) {
    // There is one message at a time; a new one replaces the message shown together with its
    // retry.
    m_message = std::move(message);
    emit messageChanged();
}

void ContentView::clearMessage(Message::Source source) {
    if (m_message.source != source)
        return;
    m_message = {};
    emit messageChanged();
}

void ContentView::dismissMessage() {
    if (m_message.source == Message::Source::None)
        return;
    m_message = {};
    emit messageChanged();
}

void ContentView::retry() {
    // Copied first because dismissMessage() resets the message and its retry with it. Dismissing
    // before the call also means that a message raised by the retry itself is not wiped.
    auto again = m_message.retry;
    dismissMessage();
    if (again)
        again();
}

void ContentView::signInAgain() {
    dismissMessage();
    // Announced before logout(), so directly connected listeners run while the session still has
    // its token.
    emit signingInAgain();
    if (m_auth)
        m_auth->logout();
}

void ContentView::setTreeMessage(const QString &text) {
    if (text == m_treeMessage)
        return;
    m_treeMessage = text;
    emit treeMessageChanged();
}

QString ContentView::folderTitle(const QString &dir) const {
    // The last part of the path, so "a/b/c" gives "c"; the empty path is the top folder.
    return dir.isEmpty() ? tr("My Drive") : dir.section(u'/', -1);
}

void ContentView::deleteFile(const QString &filename) {
    const auto token = sessionToken();
    if (!token)
        return;
    // The name and its folder travel as separate parameters here, whereas createFolder() and
    // renameFile() send joined paths.
    change(QStringLiteral("delete.php"),
           {{QStringLiteral("token"), *token},
            {QStringLiteral("filename"), filename},
            {QStringLiteral("dir"), m_currentDir}},
           tr("delete “%1”").arg(filename));
}

void ContentView::createFolder(const QString &name) {
    const auto token = sessionToken();
    if (!token)
        return;
    change(
        QStringLiteral("newDir.php"),
        {{QStringLiteral("token"), *token}, {QStringLiteral("dir"), joinPath(m_currentDir, name)}},
        tr("create the folder “%1”").arg(name));
}

void ContentView::renameFile(const QString &original, const QString &newName) {
    const auto token = sessionToken();
    if (!token)
        return;
    // Both names are joined to the current folder, because the request has no separate folder
    // parameter.
    change(QStringLiteral("rename.php"),
           {{QStringLiteral("token"), *token},
            {QStringLiteral("original"), joinPath(m_currentDir, original)},
            {QStringLiteral("rename"), joinPath(m_currentDir, newName)}},
           tr("rename “%1” to “%2”").arg(original, newName));
}

void ContentView::shareFile(const QString &filename, bool share) {
    const auto token = sessionToken();
    if (!token)
        return;
    // Repeats the steps of change(), because sharing goes through the service's chmod() call
    // instead of an endpoint with a parameter map.
    ++m_changeCount;
    QPointer<ContentView> self(this);
    auto again = [self, filename, share] {
        if (self)
            self->shareFile(filename, share);
    };
    m_service->chmod(*token, m_currentDir, filename, share, this,
                     reloadOnReply(share ? tr("share “%1”").arg(filename)
                                         : tr("stop sharing “%1”").arg(filename),
                                   again));
}

bool ContentView::dropFiles(const QList<QUrl> &urls) {
    uploadFiles(urls);
    // The drop is reported as taken whatever uploadFiles() did with it, even when there is no
    // session or the list is empty.
    return true;
}

} // namespace quorvel
