#include "transfers/UploadPlanner.h"

#include "model/Payloads.h"
#include "service/APIService.h"
#include "transfers/UploadManager.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quorvel {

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

QList<PlannedUpload> UploadPlanner::filesInto(const QStringList &localPaths, const QString &dir) {
    QList<PlannedUpload> plan;
    plan.reserve(localPaths.size());
    for (const QString &path : localPaths)
        plan.append({path, dir, QFileInfo(path).fileName(), false});
    return plan;
}

void UploadPlanner::submit(QList<PlannedUpload> batch, const QString &token, FolderListings known,
                           std::function<void()> completion, Dispatch dispatch) {
    if (batch.isEmpty())
        return;
    FolderListings listings;
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        listings.insert(it.key(), withNamesSending(it.key(), it.value()));
    auto next = std::make_shared<Batch>(
        Batch{UploadConflictResolver(std::move(batch), std::move(listings)), token,
              std::move(completion), std::move(dispatch), std::nullopt});
    m_queue.append(std::move(next));
    if (!m_current)
        startNext();
}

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
    if (folders.isEmpty() || !service) {
        walk();
        return;
    }
    m_pendingListings = int(folders.size());
    const std::weak_ptr<Batch> batch = m_current;
    for (const QString &dir : folders) {
        service->request<ViewAllData>(
            u"viewAll.php"_s, {{u"token"_s, m_current->token}, {u"dir"_s, dir}}, this,
            [this, batch, dir](ServiceReply<ViewAllData> reply) {
                const auto current = batch.lock();
                if (!current || current != m_current)
                    return;
                FolderContents contents = QString();
                if (!reply) {
                    contents = reply.error().description;
                } else if (!reply->isSuccess() || !reply->data) {
                    contents = reply->errMsg.value_or(tr("The service did not list the folder."));
                } else {
                    QList<ListedEntry> entries;
                    for (const FileInfo &file : reply->data->files.value_or(QList<FileInfo>()))
                        entries.append({file.filename, file.isfolder});
                    contents = std::move(entries);
                }
                current->resolver.addListing(dir, withNamesSending(dir, std::move(contents)));
                if (--m_pendingListings == 0)
                    listWhatIsNeeded();
            });
    }
}

void UploadPlanner::walk() {
    Batch &batch = *m_current;
    while (batch.resolver.nextQuestion()) {
        if (!batch.forAll) {
            setAsking(true);
            return;
        }
        batch.resolver.answer(ConflictChoice(int(*batch.forAll)));
    }
    setAsking(false);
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
    auto transfers = TransferBatch::make(batch.completion);
    transfers->hold();
    for (const ResolvedUpload &entry : resolved) {
        if (entry.planned.isFolder)
            continue;
        switch (entry.action) {
        case ResolvedUpload::Action::Upload:
            m_uploads->enqueueUpload(
                {entry.planned.localPath, batch.token, entry.planned.dir, entry.name, false},
                transfers);
            break;
        case ResolvedUpload::Action::Skip:
            m_uploads->appendSkipped(entry.name);
            break;
        case ResolvedUpload::Action::Fail:
            m_uploads->appendRefused(entry.name, entry.message);
            break;
        case ResolvedUpload::Action::Merge:
            break;
        }
    }
    transfers->release();
}

void UploadPlanner::setAsking(bool asking) {
    m_asking = asking;
    // The name asked about changes from one question to the next, so this is told every time.
    emit questionChanged();
}

QString UploadPlanner::conflictName() const {
    if (!m_asking || !m_current)
        return {};
    return m_current->resolver.plan().at(*m_current->resolver.nextQuestion()).name;
}

QString UploadPlanner::conflictFolder() const {
    if (!m_asking || !m_current)
        return {};
    return m_current->resolver.plan().at(*m_current->resolver.nextQuestion()).dir;
}

int UploadPlanner::conflictCount() const {
    return m_current ? m_current->resolver.conflictCount() : 0;
}

void UploadPlanner::answer(Choice choice, bool applyToAll) {
    if (!m_asking || !m_current)
        return;
    if (applyToAll)
        m_current->forAll = choice;
    m_current->resolver.answer(ConflictChoice(int(choice)));
    walk();
}

} // namespace quorvel
