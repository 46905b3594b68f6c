// SPDX-License-Identifier: Apache-2.0
#include "transfers/UploadConflicts.h"

#include "browser/FolderPaths.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Decides, entry by entry, what an upload batch does where names clash with a drive folder's
// entries. A caller alternates foldersToList and addListing until nothing more is needed, then
// alternates nextQuestion and answer until no index comes back. folderState judges each target
// folder, existingIsFolder looks a name up among the names already placed and then the listing,
// and decide records the outcome and moves m_next on. m_next and m_waiting hold the position, so a
// walk can stop at a question and resume there.
QString tr(const char *text) {
    return QCoreApplication::translate("UploadConflicts", text);
}

} // namespace

bool sameEntryName(const QString &a, const QString &b) {
    return a == b;
}

// Only the last dot splits a file name: "archive.tar.gz" with n = 1 becomes "archive.tar (1).gz".
// In ".profile" the dot is at index 0, so the number goes at the end, and a folder "v1.2" becomes
// "v1.2 (1)".
QString numberedName(const QString &name, int n, bool isFolder) {
    const QString number = u" ("_s + QString::number(n) + u')';
    const qsizetype dot = isFolder ? -1 : name.lastIndexOf(u'.');
    if (dot <= 0)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

QString nextFreeName(const QString &name, bool isFolder,
                     const std::function<bool(const QString &)> &isTaken) {
    // The loop has no upper bound and ends only when isTaken returns false, so the predicate must
    // reject a finite set of names. Each candidate is built from the original name, so numbers
    // don't stack up.
    for (int n = 1;; ++n) {
        QString candidate = numberedName(name, n, isFolder);
        if (!isTaken(candidate))
            return candidate;
    }
}

QString nextFreeName(const QString &name, bool isFolder, const QSet<QString> &taken) {
    return nextFreeName(name, isFolder,
                        [&taken](const QString &candidate) { return taken.contains(candidate); });
}

UploadConflictResolver::UploadConflictResolver(QList<PlannedUpload> plan, FolderListings listings)
    : m_plan(std::move(plan))
    , m_listings(std::move(listings)) {
    // Reads m_plan, since the parameter has been moved from by now. If two planned folders share a
    // path, the later one stays in the hash.
    for (const PlannedUpload &entry : std::as_const(m_plan)) {
        if (entry.isFolder)
            m_plannedFolders.insert(joinPath(entry.dir, entry.name), entry);
    }
}

void UploadConflictResolver::addListing(const QString &dir, FolderContents contents) {
    m_listings.insert(dir, std::move(contents));
}

// A listing outranks the plan, and a folder found in neither is Needed. For a planned folder the
// answer comes from its parent, recursively: with the root listed, a planned "Photos" is New if
// absent there, Needed if a folder has that name and Blocked if a file has it. A failed listing
// higher up passes its reason down through why.
UploadConflictResolver::Folder UploadConflictResolver::folderState(const QString &dir,
                                                                   QString *why) const {
    const auto listed = m_listings.constFind(dir);
    if (listed != m_listings.constEnd()) {
        if (listed->hasValue())
            return Folder::Listed;
        if (why)
            *why = listed->error();
        return Folder::ListingFailed;
    }
    const auto planned = m_plannedFolders.constFind(dir);
    if (planned == m_plannedFolders.constEnd())
        return Folder::Needed;
    // A folder the batch itself plans: what its own folder holds tells whether it is there.
    switch (folderState(planned->dir, why)) {
    case Folder::Listed:
        // Listed is returned only for a listing that exists and holds a value, so the lookup needs
        // no check.
        for (const ListedEntry &entry : m_listings.constFind(planned->dir)->value()) {
            if (sameEntryName(entry.name, planned->name))
                return entry.isFolder ? Folder::Needed : Folder::Blocked;
        }
        return Folder::New;
    case Folder::New:
        return Folder::New;
    case Folder::Needed:
    case Folder::Waiting:
        // The parent has to be listed before anyone can tell whether this folder exists, so it
        // isn't requested yet.
        return Folder::Waiting;
    case Folder::ListingFailed:
        return Folder::ListingFailed;
    case Folder::Blocked:
        return Folder::Blocked;
    }
    return Folder::Needed;
}

// Returns one level at a time: Waiting folders are left out and may turn up as Needed once their
// parent's listing has been added. Several entries with the same target folder yield it once.
QStringList UploadConflictResolver::foldersToList() const {
    QStringList needed;
    for (const PlannedUpload &entry : m_plan) {
        if (folderState(entry.dir) == Folder::Needed && !needed.contains(entry.dir))
            needed.append(entry.dir);
    }
    return needed;
}

// The optional says whether the name is taken and the bool inside says by what, so callers must
// test for presence before reading the value. A folder without a usable listing yields only names
// placed by the batch.
std::optional<bool> UploadConflictResolver::existingIsFolder(const QString &dir,
                                                             const QString &name) const {
    const auto folder = m_placed.constFind(dir);
    if (folder != m_placed.constEnd()) {
        const auto placed = folder->constFind(name);
        if (placed != folder->constEnd())
            return *placed;
    }
    const auto listed = m_listings.constFind(dir);
    if (listed == m_listings.constEnd() || !listed->hasValue())
        return std::nullopt;
    for (const ListedEntry &entry : listed->value()) {
        if (sameEntryName(entry.name, name))
            return entry.isFolder;
    }
    return std::nullopt;
}

bool UploadConflictResolver::isTaken(const QString &dir, const QString &name) const {
    return existingIsFolder(dir, name).has_value();
}

int UploadConflictResolver::conflictCount() const {
    int count = 0;
    QHash<QString, QSet<QString>> earlierFiles;
    for (const PlannedUpload &entry : m_plan) {
        if (entry.isFolder)
            continue;
        // An earlier file of the same batch counts as well: two planned "a.txt" for an empty
        // folder give a count of 1. Folders of that name are ignored, because such a clash fails
        // without a question.
        bool taken = earlierFiles.value(entry.dir).contains(entry.name);
        const auto listed = m_listings.constFind(entry.dir);
        if (!taken && listed != m_listings.constEnd() && listed->hasValue()) {
            for (const ListedEntry &existing : listed->value())
                taken = taken || (!existing.isFolder && sameEntryName(existing.name, entry.name));
        }
        if (taken)
            ++count;
        earlierFiles[entry.dir].insert(entry.name);
    }
    return count;
}

void UploadConflictResolver::decide(const PlannedUpload &entry, ResolvedUpload::Action action,
                                    QString name, QString message, bool replaces) {
    // Only entries that will be on the drive take up a name; skipped and failed ones leave it as
    // it was. The insert has to precede the std::move of name below.
    if (action == ResolvedUpload::Action::Upload || action == ResolvedUpload::Action::Merge)
        m_placed[entry.dir].insert(name, entry.isFolder);
    m_resolved.append({entry, std::move(name), action, replaces, std::move(message)});
    ++m_next;
}

std::optional<qsizetype> UploadConflictResolver::nextQuestion() {
    // Asking again before answer() returns the same index and changes nothing, so callers can use
    // this to look up the open question.
    if (m_waiting)
        return m_next;
    using Action = ResolvedUpload::Action;
    while (m_next < m_plan.size()) {
        const PlannedUpload &entry = m_plan.at(m_next);
        QString why;
        // Each continue goes on with the while loop, and decide has already advanced m_next by
        // then.
        switch (folderState(entry.dir, &why)) {
        case Folder::Listed:
        case Folder::New:
            break;
        case Folder::ListingFailed:
            decide(entry, Action::Fail, entry.name,
                   tr("The folder could not be checked for an entry of the same name: ") + why);
            continue;
        case Folder::Blocked:
            decide(entry, Action::Fail, entry.name,
                   tr("Its folder cannot be made: a file of that name is in the way."));
            continue;
        case Folder::Needed:
        case Folder::Waiting:
            // Reached when the walk starts although listings are still missing. The entry fails,
            // because a clash could not be ruled out.
            decide(entry, Action::Fail, entry.name,
                   tr("The folder was not checked for an entry of the same name."));
            continue;
        }

        const std::optional<bool> existing = existingIsFolder(entry.dir, entry.name);
        if (!existing) {
            decide(entry, Action::Upload, entry.name);
        } else if (*existing != entry.isFolder) {
            decide(entry, Action::Fail, entry.name,
                   entry.isFolder
                       ? tr("A file of this name is already there; a folder cannot replace it.")
                       : tr("A folder of this name is already there; a file cannot replace it."));
        } else if (entry.isFolder) {
            decide(entry, Action::Merge, entry.name);
        } else {
            m_waiting = true;
            return m_next;
        }
    }
    return std::nullopt;
}

void UploadConflictResolver::answer(ConflictChoice choice) {
    if (!m_waiting)
        return;
    m_waiting = false;
    // The entry is fetched before decide moves m_next to the next one.
    const PlannedUpload entry = m_plan.at(m_next);
    using Action = ResolvedUpload::Action;
    switch (choice) {
    case ConflictChoice::Replace:
        decide(entry, Action::Upload, entry.name, {}, true);
        break;
    case ConflictChoice::KeepBoth:
        decide(entry, Action::Upload,
               nextFreeName(entry.name, false, [this, &entry](const QString &candidate) {
                   return isTaken(entry.dir, candidate);
               }));
        break;
    case ConflictChoice::Skip:
        decide(entry, Action::Skip, entry.name);
        break;
    }
}

} // namespace quorvel
