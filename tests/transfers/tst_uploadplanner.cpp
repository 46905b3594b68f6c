// SPDX-License-Identifier: Apache-2.0
// The upload planner against the real reference service: the listings it fetches for a batch,
// round by round, the questions it asks, and what it hands on. The service's own names are the
// ground truth for how names compare.
#include "service/APIService.h"
#include "transfers/UploadManager.h"
#include "transfers/UploadPlanner.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "DriveFixture.h"

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

QString joinedPath(const ResolvedUpload &entry) {
    return entry.planned.dir.isEmpty() ? entry.name : entry.planned.dir + u'/' + entry.name;
}

QString outcome(const ResolvedUpload &entry) {
    switch (entry.action) {
    case ResolvedUpload::Action::Upload:
        return (entry.replaces ? u"replace "_s : u"upload "_s) + joinedPath(entry);
    case ResolvedUpload::Action::Merge:
        return u"merge "_s + joinedPath(entry);
    case ResolvedUpload::Action::Skip:
        return u"skip "_s + joinedPath(entry);
    case ResolvedUpload::Action::Fail:
        return u"fail "_s + joinedPath(entry);
    }
    return {};
}

} // namespace

class UploadPlannerTest : public DriveFixture {
    Q_OBJECT

    QTemporaryDir m_local;
    std::unique_ptr<APIService> m_service;
    std::unique_ptr<UploadManager> m_uploads;

    qsizetype listings() { return m_server.log().count("POST /api/viewAll.php"); }

private slots:
    void initTestCase() {
        QVERIFY(setUp({}));
        makeFolder(u"Docs"_s);
        uploadFile(u"Docs"_s, u"a.txt"_s, "drive a\n");
        makeFolder(u"Docs/Sub"_s);
        uploadFile(u"Docs/Sub"_s, u"b.txt"_s, "drive b\n");
        uploadFile(QString(), u"\u00e9t\u00e9.txt"_s, "composed\n");
        const auto config =
            ServiceConfig::load({u"quorvel"_s, u"--api-root"_s, m_server.apiRoot().toString(),
                                 u"--ca-certificates"_s, m_server.certificatePath()},
                                QProcessEnvironment(), m_local.filePath(u"none.conf"_s));
        QVERIFY2(config, config ? "" : qPrintable(config.error()));
        m_service = std::make_unique<APIService>(*config);
        m_uploads = std::make_unique<UploadManager>(m_service.get());
    }

    // A folder uploaded onto one of the same name merges into it, level by level, asking only
    // for the files whose names are taken; a folder that is not there yet is never listed.
    void aFolderOntoAFolderMergesAskingPerFile() {
        UploadPlanner planner(m_uploads.get());
        const QList<PlannedUpload> plan = {
            {u"/l/Docs"_s, QString(), u"Docs"_s, true},
            {u"/l/Docs/a.txt"_s, u"Docs"_s, u"a.txt"_s, false},
            {u"/l/Docs/new.txt"_s, u"Docs"_s, u"new.txt"_s, false},
            {u"/l/Docs/Sub"_s, u"Docs"_s, u"Sub"_s, true},
            {u"/l/Docs/Sub/b.txt"_s, u"Docs/Sub"_s, u"b.txt"_s, false},
            {u"/l/Docs/Sub/Fresh"_s, u"Docs/Sub"_s, u"Fresh"_s, true},
            {u"/l/Docs/Sub/Fresh/b.txt"_s, u"Docs/Sub/Fresh"_s, u"b.txt"_s, false},
        };
        QList<ResolvedUpload> handedOn;
        const qsizetype before = listings();
        planner.submit(plan, m_token, {}, {},
                       [&handedOn](const QList<ResolvedUpload> &resolved) { handedOn = resolved; });

        QTRY_VERIFY_WITH_TIMEOUT(planner.isAsking(), 10000);
        QCOMPARE(planner.conflictName(), u"a.txt"_s);
        QCOMPARE(planner.conflictFolder(), u"Docs"_s);
        QCOMPARE(planner.conflictCount(), 2);
        QVERIFY(planner.offersApplyToAll());
        planner.answer(UploadPlanner::Choice::KeepBoth);
        QVERIFY(planner.isAsking());
        QCOMPARE(planner.conflictFolder(), u"Docs/Sub"_s);
        planner.answer(UploadPlanner::Choice::Skip);
        QVERIFY(!planner.isAsking());

        QStringList outcomes;
        for (const ResolvedUpload &entry : std::as_const(handedOn))
            outcomes.append(outcome(entry));
        QCOMPARE(outcomes,
                 (QStringList{u"merge Docs"_s, u"upload Docs/a (1).txt"_s, u"upload Docs/new.txt"_s,
                              u"merge Docs/Sub"_s, u"skip Docs/Sub/b.txt"_s,
                              u"upload Docs/Sub/Fresh"_s, u"upload Docs/Sub/Fresh/b.txt"_s}));
        // The root, Docs and Docs/Sub; never Docs/Sub/Fresh, which the batch makes itself.
        QTRY_COMPARE(listings(), before + 3);
        // No further listing turns up later.
        QTest::qWait(200);
        QCOMPARE(listings(), before + 3);
    }

    // The service keeps names as they were sent: the decomposed form of a composed name on the
    // drive is another name there, so nothing is asked and both end up side by side.
    void anotherUnicodeFormIsAnotherNameOnTheService() {
        UploadPlanner planner(m_uploads.get());
        const QString decomposed = u"e\u0301te\u0301.txt"_s;
        const QString path = m_local.filePath(decomposed);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("decomposed\n");
        file.close();
        QSignalSpy dispatched(&planner, &UploadPlanner::batchDispatched);
        planner.submit(UploadPlanner::filesInto({path}, QString()), m_token);
        QTRY_COMPARE_WITH_TIMEOUT(dispatched.size(), 1, 10000);
        QVERIFY(!planner.isAsking());
        QTRY_VERIFY_WITH_TIMEOUT(!m_uploads->uploads().isEmpty() &&
                                     m_uploads->uploads().last().status.is(UploadPhase::completed),
                                 10000);
        const auto listed = m_client->list(m_token, QString());
        QVERIFY(listed.contains(u"\u00e9t\u00e9.txt"_s));
        QVERIFY(listed.contains(decomposed));
    }

    void cleanupTestCase() {
        m_uploads.reset();
        m_service.reset();
        tearDown();
    }
};

QTEST_GUILESS_MAIN(UploadPlannerTest)
#include "tst_uploadplanner.moc"
