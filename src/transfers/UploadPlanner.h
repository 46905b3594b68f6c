// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "transfers/UploadConflicts.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace quorvel {

class UploadManager;

// Sees that no upload replaces an entry of the drive without asking. A batch of planned uploads
// is checked against the listings of its target folders (those handed in, the rest listed
// afresh through "viewAll.php"); for every file whose name is taken the user is asked, through
// the properties below, to replace it, keep both or skip it; then the batch goes to the upload
// manager as decided. Batches are taken one at a time, in the order they come.
//
// What the question rests on is what the listing showed: another client may still place a file
// of that name between the check and the upload.
class UploadPlanner : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAsking READ isAsking NOTIFY questionChanged)
    // The taken name asked about, and the folder path it is in.
    Q_PROPERTY(QString conflictName READ conflictName NOTIFY questionChanged)
    Q_PROPERTY(QString conflictFolder READ conflictFolder NOTIFY questionChanged)
    // How many files of the batch being asked about meet a file of their name.
    Q_PROPERTY(int conflictCount READ conflictCount NOTIFY questionChanged)
    // Whether "Apply to all" is offered: more than one conflict in the batch.
    Q_PROPERTY(bool offersApplyToAll READ offersApplyToAll NOTIFY questionChanged)

public:
    enum class Choice { Replace, KeepBoth, Skip };
    Q_ENUM(Choice)

    // Carries out a decided batch. The default one makes the folders to be made, sends every
    // file to the upload manager once its folder is there, and lists skipped and refused
    // entries as rows.
    using Dispatch = std::function<void(const QList<ResolvedUpload> &)>;

    explicit UploadPlanner(UploadManager *uploads, QObject *parent = nullptr);
    ~UploadPlanner() override;

    // `known`: listings at hand that are fresh (the folder a window shows). With the default
    // dispatch, `completion` runs once, when every upload of the batch has ended and one of them
    // got through.
    void submit(QList<PlannedUpload> batch, const QString &token, FolderListings known = {},
                std::function<void()> completion = {}, Dispatch dispatch = {});

    bool isAsking() const { return m_asking; }
    QString conflictName() const;
    QString conflictFolder() const;
    int conflictCount() const;
    bool offersApplyToAll() const { return conflictCount() > 1; }

    // The user's answer to the open question; with `applyToAll`, also to the rest of the batch.
    Q_INVOKABLE void answer(quorvel::UploadPlanner::Choice choice, bool applyToAll = false);

    // The planned uploads of local files into `dir`, under their own names.
    static QList<PlannedUpload> filesInto(const QStringList &localPaths, const QString &dir);
    // What local paths place into `dir`: a file under its own name; a folder, not a link to
    // one, with everything below it, each folder before what it holds. Links inside a folder
    // are left out, so the walk never leaves the folder nor loops.
    static QList<PlannedUpload> entriesInto(const QStringList &localPaths, const QString &dir);

signals:
    void questionChanged();
    // A batch has been decided and handed on.
    void batchDispatched(const QList<ResolvedUpload> &resolved);

private:
    struct Batch;
    void startNext();
    void listWhatIsNeeded();
    void walk();
    void setAsking(bool asking);
    void dispatchDefault(const Batch &batch, const QList<ResolvedUpload> &resolved);
    // What a listing gives the check: the entries plus the names on their way into the folder.
    FolderContents withNamesSending(const QString &dir, FolderContents contents) const;

    QPointer<UploadManager> m_uploads;
    QList<std::shared_ptr<Batch>> m_queue;
    std::shared_ptr<Batch> m_current;
    int m_pendingListings = 0;
    bool m_asking = false;
};

} // namespace quorvel
