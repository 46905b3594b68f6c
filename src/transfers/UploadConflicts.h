// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/Expected.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// One entry of a drive folder, as far as a clash of names is concerned.
struct ListedEntry {
    QString name;
    bool isFolder = false;

    friend bool operator==(const ListedEntry &, const ListedEntry &) = default;
};

// What a folder held when it was listed, or why it could not be listed.
using FolderContents = Expected<QList<ListedEntry>, QString>;
// Listings by folder path ("" for the root).
using FolderListings = QHash<QString, FolderContents>;

// One entry an upload means to place on the drive: a file read from `localPath`, or a folder to
// be made (a folder upload plans its folders before the files in them).
struct PlannedUpload {
    QString localPath;
    QString dir;  // the folder path it goes into
    QString name; // its name there
    bool isFolder = false;

    friend bool operator==(const PlannedUpload &, const PlannedUpload &) = default;
};

// The user's answer when a planned file's name is taken.
enum class ConflictChoice { Replace, KeepBoth, Skip };

// What becomes of one planned entry.
struct ResolvedUpload {
    enum class Action {
        Upload, // send the file, or make the folder, under `name`
        Merge,  // a folder that is already there: nothing to make, its files go into it
        Skip,   // the user chose to keep the drive's entry
        Fail,   // refused before anything was sent; `message` says why
    };

    PlannedUpload planned;
    QString name; // the name on the drive; differs from planned.name after "Keep Both"
    Action action = Action::Upload;
    bool replaces = false; // an Upload onto a file of the same name, as the user chose
    QString message;

    friend bool operator==(const ResolvedUpload &, const ResolvedUpload &) = default;
};

// Names compare as the drive compares them: exactly, code unit for code unit. The service keeps
// the bytes it was sent and lists them back unchanged (no Unicode normalisation), so "é" as one
// code point and "e" with a combining accent are two different names there, and here too.
bool sameEntryName(const QString &a, const QString &b);

// The name "Keep Both" gives on its n-th try (n >= 1): "name (n).ext" for a file, the extension
// being what follows the last dot (none when the dot starts the name or there is none);
// "name (n)" for a folder.
QString numberedName(const QString &name, int n, bool isFolder);

// The first numbered name that `isTaken` does not report, counting from 1.
QString nextFreeName(const QString &name, bool isFolder,
                     const std::function<bool(const QString &)> &isTaken);
// The same against a set of names taken.
QString nextFreeName(const QString &name, bool isFolder, const QSet<QString> &taken);

// Walks a planned batch in order against the listings of its target folders and decides what
// becomes of each entry, stopping at every file whose name is taken until the user answers.
//
// Folders never ask: one that meets a folder of its name merges into it, one that meets no entry
// is made. A file never replaces a folder nor a folder a file: such an entry fails, and so does
// everything planned inside a folder that cannot be made. The names the batch itself places
// count as taken for the entries after them.
class UploadConflictResolver {
public:
    UploadConflictResolver(QList<PlannedUpload> plan, FolderListings listings = {});

    const QList<PlannedUpload> &plan() const { return m_plan; }

    // The folders whose listing is still needed before the batch can be walked: target folders
    // that exist or may exist. Folders the batch makes itself are known to be empty. Empty when
    // every needed listing is known; listing those returned may show more are needed.
    QStringList foldersToList() const;
    void addListing(const QString &dir, FolderContents contents);

    // How many files of the batch meet a file of their name in the listings, counted before any
    // answer (the number the question shows).
    int conflictCount() const;

    // Goes on until the next entry that needs an answer and returns its index in the plan, or
    // nothing once every entry is decided.
    std::optional<qsizetype> nextQuestion();
    void answer(ConflictChoice choice);
    bool isDone() const { return m_next >= m_plan.size() && !m_waiting; }

    // The decisions so far, in plan order.
    const QList<ResolvedUpload> &resolved() const { return m_resolved; }

private:
    // What is known of a target folder before the walk.
    enum class Folder { Listed, ListingFailed, New, Blocked, Needed, Waiting };
    Folder folderState(const QString &dir, QString *why = nullptr) const;
    // The entry of this name in the folder, from its listing or placed by the batch before.
    std::optional<bool> existingIsFolder(const QString &dir, const QString &name) const;
    bool isTaken(const QString &dir, const QString &name) const;
    void decide(const PlannedUpload &entry, ResolvedUpload::Action action, QString name,
                QString message = {}, bool replaces = false);

    QList<PlannedUpload> m_plan;
    FolderListings m_listings;
    // The folders the batch plans, by their path: where each goes and its name there.
    QHash<QString, PlannedUpload> m_plannedFolders;
    // Names the batch has placed so far (whether each is a folder), by folder path.
    QHash<QString, QHash<QString, bool>> m_placed;
    QList<ResolvedUpload> m_resolved;
    qsizetype m_next = 0;
    bool m_waiting = false;
};

} // namespace quorvel
