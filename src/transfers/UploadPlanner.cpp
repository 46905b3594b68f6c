// SPDX-License-Identifier: Apache-2.0
#include "transfers/UploadPlanner.h"

#include "browser/FolderPaths.h"
#include "model/Payloads.h"
#include "service/APIService.h"
#include "transfers/FolderUpload.h"
#include "transfers/UploadManager.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Turns local paths into upload plans and takes the batches one at a time through listing,
// questions and dispatch. submit queues a batch and startNext makes it m_current; listWhatIsNeeded
// then requests folder listings in rounds until the resolver needs no more. walk runs the
// resolver, stops when the user has to choose, and is resumed by answer. Once all entries are
// decided the batch is dispatched and the next one starts. Replies and answers act on m_current
// only, so two batches never mix.
void planFolder(QList<PlannedUpload> &plan, const QString &localFolder, const QString &dir,
                const QString &name) {
    // The folder comes before its contents, so that it is decided before anything planned inside
    // it.
    plan.append({localFolder, dir, name, true});
    const QString inside = joinPath(dir, name);
    // NoSymLinks leaves linked files and folders out.
    QFileInfoList entries = QDir(localFolder)
                                .entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot |
                                               QDir::Hidden | QDir::NoSymLinks);
    // Sorting by name makes the plan's order independent of the file system and locale.
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    // A folder's files first, then its folders, each with what it holds.
    for (const QFileInfo &entry : std::as_const(entries)) {
        if (entry.isFile() && !entry.isSymLink())
            plan.append({entry.absoluteFilePath(), inside, entry.fileName(), false});
    }
    for (const QFileInfo &entry : std::as_const(entries)) {
        // Links are not followed, so a link pointing back up the tree cannot make the recursion
        // endless.
        if (entry.isDir() && !entry.isSymLink())
            planFolder(plan, entry.absoluteFilePath(), inside, entry.fileName());
    }
}

} // namespace

QList<PlannedUpload> UploadPlanner::entriesInto(const QStringList &localPaths, const QString &dir) {
    QList<PlannedUpload> plan;
    for (const QString &path : localPaths) {
        // Cleaning drops a trailing slash: "/home/a/Pics/" would have an empty fileName, while
        // "/home/a/Pics" gives "Pics". A path that doesn't exist is not a folder and is planned as
        // a file.
        const QFileInfo info(QDir::cleanPath(path));
        // A link to a folder goes as a file would, and the upload reports what it cannot read.
        if (info.isDir() && !info.isSymLink())
            planFolder(plan, info.absoluteFilePath(), dir, info.fileName());
        else
            plan.append({path, dir, info.fileName(), false});
    }
    return plan;
}

// What one submitted batch carries until dispatch. An empty dispatch selects dispatchDefault, and
// forAll holds the choice to reuse for later conflicts once the user has applied it to all.
struct UploadPlanner::Batch {
    UploadConflictResolver resolver;
    QString token;
    std::function<void()> completion;
    Dispatch dispatch;
    std::optional<Choice> forAll;
};

UploadPlanner::UploadPlanner(UploadManager *uploads, QObject *parent)
    : QObject(parent)
    , m_uploads(uploads) {}

UploadPlanner::~UploadPlanner() = default;

// Plans every path as a file without looking at the disk, unlike entriesInto, which opens up
// folders.
QList<PlannedUpload> UploadPlanner::filesInto(const QStringList &localPaths, const QString &dir) {
    QList<PlannedUpload> plan;
    plan.reserve(localPaths.size());
    for (const QString &path : localPaths)
        plan.append({path, dir, QFileInfo(path).fileName(), false});
    return plan;
}

void UploadPlanner::submit(QList<PlannedUpload> batch, const QString &token, FolderListings known,
                           std::function<void()> completion, Dispatch dispatch) {
    // An empty batch ends here, and neither completion nor dispatch is called.
    if (batch.isEmpty())
        return;
    FolderListings listings;
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        listings.insert(it.key(), withNamesSending(it.key(), it.value()));
    auto next = std::make_shared<Batch>(
        Batch{UploadConflictResolver(std::move(batch), std::move(listings)), token,
              std::move(completion), std::move(dispatch), std::nullopt});
    m_queue.append(std::move(next));
    // While another batch is current the new one just waits; walk starts it after dispatching its
    // predecessor.
    if (!m_current)
        startNext();
}

// Adds files still being uploaded into the folder, which a listing may not show yet. With "a.txt"
// listed and "b.txt" on its way, a planned "b.txt" raises a question too. A failed listing is
// returned unchanged.
FolderContents UploadPlanner::withNamesSending(const QString &dir, FolderContents contents) const {
    if (!contents || !m_uploads)
        return contents;
    for (const QString &name : m_uploads->namesSendingInto(dir)) {
        const bool listed = std::any_of(contents->cbegin(), contents->cend(),
                                        [&name](const ListedEntry &e) { return e.name == name; });
        if (!listed)
            contents->append({name, false});
    }
    return contents;
}

void UploadPlanner::startNext() {
    m_current.reset();
    if (m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    listWhatIsNeeded();
}

void UploadPlanner::listWhatIsNeeded() {
    const QStringList folders = m_current->resolver.foldersToList();
    APIService *service = m_uploads ? m_uploads->service() : nullptr;
    // Without a service the walk goes ahead, and the resolver fails the entries whose folder was
    // never listed.
    if (folders.isEmpty() || !service) {
        walk();
        return;
    }
    // Set to the full count before the first request, so the round cannot end while requests are
    // still going out.
    m_pendingListings = int(folders.size());
    const std::weak_ptr<Batch> batch = m_current;
    for (const QString &dir : folders) {
        service->request<ViewAllData>(
            u"viewAll.php"_s, {{u"token"_s, m_current->token}, {u"dir"_s, dir}}, this,
            [this, batch, dir](ServiceReply<ViewAllData> reply) {
                const auto current = batch.lock();
                // A reply for a batch that is gone or no longer current is dropped and must not
                // touch the counter of the present one.
                if (!current || current != m_current)
                    return;
                FolderContents contents = QString();
                if (!reply) {
                    contents = reply.error().shownDescription();
                } else if (!reply->isSuccess() || !reply->data) {
                    contents = reply->errMsg.value_or(tr("The service did not list the folder."));
                } else {
                    QList<ListedEntry> entries;
                    // A successful reply without a file list counts as an empty folder.
                    for (const FileInfo &file : reply->data->files.value_or(QList<FileInfo>()))
                        entries.append({file.filename, file.isfolder});
                    contents = std::move(entries);
                }
                // Failures are recorded too. Otherwise the folder would still be needed and be
                // requested again in the next round.
                current->resolver.addListing(dir, withNamesSending(dir, std::move(contents)));
                if (--m_pendingListings == 0)
                    listWhatIsNeeded();
            });
    }
}

void UploadPlanner::walk() {
    Batch &batch = *m_current;
    // Tests whether there is an index, so a question about entry 0 counts as well.
    while (batch.resolver.nextQuestion()) {
        if (!batch.forAll) {
            setAsking(true);
            return;
        }
        // Converted by number, so Choice has to keep the order of ConflictChoice: Replace 0,
        // KeepBoth 1, Skip 2.
        batch.resolver.answer(ConflictChoice(int(*batch.forAll)));
    }
    setAsking(false);
    // m_current stays set until startNext, so a submit() made during dispatch or from a slot only
    // queues its batch.
    const QList<ResolvedUpload> resolved = batch.resolver.resolved();
    if (batch.dispatch)
        batch.dispatch(resolved);
    else
        dispatchDefault(batch, resolved);
    emit batchDispatched(resolved);
    startNext();
}

void UploadPlanner::dispatchDefault(const Batch &batch, const QList<ResolvedUpload> &resolved) {
    if (!m_uploads)
        return;
    FolderUpload::start(m_uploads, m_uploads->service(), batch.token, resolved,
                        TransferBatch::make(batch.completion));
}

void UploadPlanner::setAsking(bool asking) {
    m_asking = asking;
    // The name asked about changes from one question to the next, so this is told every time.
    emit questionChanged();
}

QString UploadPlanner::conflictName() const {
    if (!m_asking || !m_current)
        return {};
    // While a question is open nextQuestion only repeats its index, so this getter doesn't advance
    // the walk. The check of m_asking is what allows the dereference.
    return m_current->resolver.plan().at(*m_current->resolver.nextQuestion()).name;
}

QString UploadPlanner::conflictFolder() const {
    if (!m_asking || !m_current)
        return {};
    return m_current->resolver.plan().at(*m_current->resolver.nextQuestion()).dir;
}

int UploadPlanner::conflictCount() const {
    // Counts over the whole plan, so the number doesn't shrink as questions are answered.
    return m_current ? m_current->resolver.conflictCount() : 0;
}

void UploadPlanner::answer(Choice choice, bool applyToAll) {
    if (!m_asking || !m_current)
        return;
    // With three conflicts and the first answered for all, the line below settles the first and
    // walk settles the other two without asking.
    if (applyToAll)
        m_current->forAll = choice;
    m_current->resolver.answer(ConflictChoice(int(choice)));
    walk();
}

} // namespace quorvel
