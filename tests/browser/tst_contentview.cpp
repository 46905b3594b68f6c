// SPDX-License-Identifier: Apache-2.0
#include "browser/ContentView.h"
#include "service/APIService.h"
#include "session/AuthManager.h"
#include "session/FileTokenStore.h"
#include "transfers/DownloadManager.h"
#include "transfers/UploadManager.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "JsonText.h"
#include "TestServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Both sides share this value: the canned replies are wrapped with it and config() hands it to the
// service. Changing it in one place only would leave the service unable to read the replies.
constexpr int kOffset = 3;
using Fields = QMap<QString, QString>;

// J() lets JSON be written with single quotes. Tests rely on the figures here: one file, a.txt,
// and 5 bytes of storage used.
const QByteArray kListing =
    J("{'status':true,'data':{'files':[{'filename':'a.txt','filesize':1,'modified':2,"
      "'shared':false,'isfolder':false}],'storage':{'used':5,'remaining':95}}}");
// Root, X and Y nested in X make three rows once flattened, the last with the path X/Y;
// treeArrives() counts on that.
const QByteArray kTree = J("{'status':true,'data':{'structure':{'name':'rootDir','subdirs':["
                           "{'name':'X','subdirs':[{'name':'Y'}]}]}}}");

// One controller against one loopback server, signed in with a token in a temporary store.
struct Fixture {
    // The order of the members matters, since they are built from top to bottom and destroyed in
    // reverse. The directory exists before the token store that writes into it, the server before
    // the service that asks for its address, and the view goes before the managers it was given.
    QTemporaryDir dir;
    TestServer server;
    APIService service;
    AuthManager auth;
    UploadManager uploads;
    ContentView view;
    QStringList logLines;

    // Requests without a route of their own get the default "done" reply, so operations succeed
    // unless a test replaces a route. Passing false leaves the session without a token. The log
    // sink captures this, so a fixture has to stay where it was built.
    explicit Fixture(bool signedIn = true)
        : service(config(server))
        , auth(std::make_unique<FileTokenStore>(dir.filePath(u"token"_s)))
        , uploads(&service)
        , view(&service, &auth, &uploads, new DownloadManager(&service, nullptr)) {
        server.setRoute("/api/viewAll.php", Reply::envelope(kListing, kOffset));
        server.setRoute("/api/dirList.php", Reply::envelope(kTree, kOffset));
        server.setDefaultReply(Reply::envelope(J("{'status':true,'data':'done'}"), kOffset));
        view.setLogSink([this](const QString &line) { logLines.append(line); });
        if (signedIn)
            auth.login(u"T0K"_s);
    }

    // This runs in the initialiser list, before the service exists, so it is static and works only
    // from the server passed in.
    static ServiceConfig config(const TestServer &server) {
        ServiceConfig c;
        c.apiRoot = server.apiRoot();
        c.scrambleOffset = kOffset;
        return c;
    }

    // Only requests still on the server's record are seen; those taken by forgetRequests() or
    // takeRequests() are gone. The path has to match exactly.
    QList<RecordedRequest> requestsTo(const QByteArray &endpoint) const {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests())
            if (request.path == "/api/" + endpoint)
                found.append(request);
        return found;
    }

    // A form field of the latest request to `endpoint`, or nothing while there is none.
    QString lastField(const QByteArray &endpoint, const QString &name) const {
        // Returning a null string while nothing has been sent lets QTRY_COMPARE poll this from the
        // start.
        const auto sent = requestsTo(endpoint);
        return sent.isEmpty() ? QString() : sent.last().formFields().value(name);
    }

    // Forgets the requests so far; their replies still count for settle().
    void forgetRequests() { forgotten += int(server.takeRequests().size()); }

    // Waits until every request has had its whole reply and the view is neither loading nor
    // navigating.
    bool settle() {
        // qWaitFor() keeps the event loop running and returns false on timeout, so callers wrap
        // this in QVERIFY.
        return QTest::qWaitFor([this] {
            // Replies are counted over the server's whole life, requests only since the last
            // clearing, so the forgotten ones are added back. After one forgotten listing and one
            // new request, the test is 1 >= 1 + 1 until the second reply goes out, then 2 >= 2.
            return server.repliesSent() >= forgotten + server.requests().size() &&
                   !view.isLoading() && !view.isNavigating();
        });
    }

    // Only forgetRequests() adds to this. After a direct call to server.takeRequests() the count
    // would be too low, and settle() could return before the replies are out.
    int forgotten = 0;
};

} // namespace

// Each slot drives a ContentView through a Fixture of its own: it sets the replies of the loopback
// server, calls the view as the interface would, and checks both the requests that arrived and the
// state the view ended in. Network work is asynchronous, so results are polled with QTRY macros or
// settle(). Where nothing is expected to happen, the slot waits a fixed spell first, because an
// absence would otherwise be confirmed too early.
class ContentViewTest : public QObject {
    Q_OBJECT

private slots:
    // A failed listing said nothing and left the previous folder's entries under the new path;
    // a refused one showed an empty drive.
    void failedListingShowsItsMessage_data() {
        // Only a refusal by the service offers signing in again; a lost connection or an
        // unreadable reply does not.
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("offersSignIn");
        // The text after the colon describes the network error and may vary, so the row holds only
        // the fixed beginning.
        QTest::addRow("connection dropped")
            << Reply::closeBeforeHeaders() << u"“Y” could not be listed: "_s << false;
        QTest::addRow("refused with errMsg")
            << Reply::envelope(J("{'status':false,'errMsg':'Session expired'}"), kOffset)
            << u"The service refused to list “Y”: Session expired"_s << true;
        // With no errMsg the sentence ends in a full stop instead of a colon. The status is the
        // text 'false' here, which has to count as a refusal too.
        QTest::addRow("refused without errMsg") << Reply::envelope(J("{'status':'false'}"), kOffset)
                                                << u"The service refused to list “Y”."_s << true;
        QTest::addRow("not an envelope") << Reply::raw("<html>oops</html>", "text/html", 500)
                                         << u"“Y” could not be listed: "_s << false;
    }

    void failedListingShowsItsMessage() {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        QFETCH(bool, offersSignIn);
        Fixture f;
        f.view.windowShown();
        // The first listing has to be shown before the route changes; otherwise the count of 0
        // below would not prove that old entries were removed.
        QTRY_COMPARE(f.view.fileCount(), 1);
        f.server.setRoute("/api/viewAll.php", reply);
        f.view.setCurrentDir(u"X/Y"_s);
        QTRY_VERIFY(!f.view.message().isEmpty());
        QVERIFY2(f.view.message().startsWith(message), qPrintable(f.view.message()));
        QCOMPARE(f.view.messageOffersSignIn(), offersSignIn);
        QVERIFY(f.view.messageCanRetry());
        // The view stays on the folder that was asked for, with an empty list, and does not return
        // to the previous one.
        QCOMPARE(f.view.currentDir(), u"X/Y"_s);
        QCOMPARE(f.view.fileCount(), 0);

        // Retry asks again; a listing that works takes the message away.
        f.server.setRoute("/api/viewAll.php", Reply::envelope(kListing, kOffset));
        f.view.retry();
        QTRY_COMPARE(f.view.fileCount(), 1);
        QVERIFY(f.view.message().isEmpty());
        // The retry has to ask for the folder whose listing failed, not for the root listed at the
        // start.
        QCOMPARE(f.lastField("viewAll.php", u"dir"_s), u"X/Y"_s);
    }

    // New Folder, rename and delete that the service refused or that never arrived closed their
    // dialog and said nothing.
    void failedOperationShowsItsMessage_data() {
        // Both rows fail, but only the lost connection may be retried: a refusal is an answer, and
        // its message has no retry.
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("canRetry");
        QTest::addRow("refused") << Reply::envelope(J("{'status':false,'errMsg':'Name taken'}"),
                                                    kOffset)
                                 << u"The service did not create the folder “A”: Name taken"_s
                                 << false;
        QTest::addRow("connection dropped")
            << Reply::closeBeforeHeaders() << u"Could not create the folder “A”: "_s << true;
    }

    void failedOperationShowsItsMessage() {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        QFETCH(bool, canRetry);
        Fixture f;
        f.view.windowShown();
        QTRY_COMPARE(f.view.fileCount(), 1);
        f.server.setRoute("/api/newDir.php", reply);
        f.view.createFolder(u"A"_s);
        QTRY_VERIFY(!f.view.message().isEmpty());
        QVERIFY2(f.view.message().startsWith(message), qPrintable(f.view.message()));
        QCOMPARE(f.view.messageCanRetry(), canRetry);
        QVERIFY(!f.view.messageOffersSignIn());
        // The listing that follows a readable reply does not take the message away.
        QTRY_VERIFY(!f.view.isLoading());
        // Showing the window accounts for one listing. A readable reply, even a refusal, is
        // followed by a second; after a dropped connection there is none, so the count stays at 1.
        QCOMPARE(f.requestsTo("viewAll.php").size(), canRetry ? 1 : 2);
        QVERIFY(!f.view.message().isEmpty());
        if (canRetry) {
            f.server.setRoute("/api/newDir.php",
                              Reply::envelope(J("{'status':true,'data':'done'}"), kOffset));
            f.view.retry();
            // The server records the dropped request too, so the original and its retry make two.
            // The field below shows that the retry remembered the folder's name.
            QTRY_COMPARE(f.requestsTo("newDir.php").size(), 2);
            QCOMPARE(f.lastField("newDir.php", u"dir"_s), u"A"_s);
        }
        f.view.dismissMessage();
        QVERIFY(f.view.message().isEmpty());
    }

    // "Sign In Again" gives the session up.
    void signInAgainLogsOut() {
        Fixture f;
        // The spy is attached before the call, so a signal emitted during it is counted.
        QSignalSpy again(&f.view, &ContentView::signingInAgain);
        f.view.signInAgain();
        QCOMPARE(again.size(), 1);
        QVERIFY(!f.auth.hasToken());
    }

    void operationParameters_data() {
        // Each row holds the complete set of form fields. The maps are compared whole, so a
        // missing field and an extra one both fail.
        QTest::addColumn<QString>("currentDir");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("endpoint");
        QTest::addColumn<Fields>("fields");

        const QString t = u"T0K"_s;
        QTest::addRow("create at root") << QString() << u"create"_s << QByteArray("newDir.php")
                                        << Fields{{u"token"_s, t}, {u"dir"_s, u"A"_s}};
        // The new folder's path is joined from the current one: X/Y and A give X/Y/A. At the root
        // it is plain A, with no leading slash.
        QTest::addRow("create nested") << u"X/Y"_s << u"create"_s << QByteArray("newDir.php")
                                       << Fields{{u"token"_s, t}, {u"dir"_s, u"X/Y/A"_s}};
        QTest::addRow("rename at root")
            << QString() << u"rename"_s << QByteArray("rename.php")
            << Fields{{u"token"_s, t}, {u"original"_s, u"a.txt"_s}, {u"rename"_s, u"b.txt"_s}};
        // Both names carry the folder, so a rename inside X sends X/a.txt and X/b.txt.
        QTest::addRow("rename nested")
            << u"X"_s << u"rename"_s << QByteArray("rename.php")
            << Fields{{u"token"_s, t}, {u"original"_s, u"X/a.txt"_s}, {u"rename"_s, u"X/b.txt"_s}};
        // Delete sends name and folder apart. At the root the dir field is still present, only
        // empty; leaving it out would make the maps differ.
        QTest::addRow("delete at root sends an empty dir")
            << QString() << u"delete"_s << QByteArray("delete.php")
            << Fields{{u"token"_s, t}, {u"filename"_s, u"a.txt"_s}, {u"dir"_s, QString()}};
        QTest::addRow("delete nested")
            << u"X/Y"_s << u"delete"_s << QByteArray("delete.php")
            << Fields{{u"token"_s, t}, {u"filename"_s, u"a.txt"_s}, {u"dir"_s, u"X/Y"_s}};
        // The flag travels as the text "true" or "false", with the folder and the name in separate
        // fields.
        QTest::addRow("share") << u"X"_s << u"share"_s << QByteArray("chmod.php")
                               << Fields{{u"token"_s, t},
                                         {u"dir"_s, u"X"_s},
                                         {u"filename"_s, u"a.txt"_s},
                                         {u"share"_s, u"true"_s}};
        QTest::addRow("unshare") << QString() << u"unshare"_s << QByteArray("chmod.php")
                                 << Fields{{u"token"_s, t},
                                           {u"dir"_s, QString()},
                                           {u"filename"_s, u"a.txt"_s},
                                           {u"share"_s, u"false"_s}};
        QTest::addRow("list") << u"X/Y"_s << u"list"_s << QByteArray("viewAll.php")
                              << Fields{{u"token"_s, t}, {u"dir"_s, u"X/Y"_s}};
        // The tree covers the whole drive, so no dir field goes out even though the view is in X.
        QTest::addRow("tree") << u"X"_s << u"tree"_s << QByteArray("dirList.php")
                              << Fields{{u"token"_s, t}};
        QTest::addRow("renew") << u"X"_s << u"renew"_s << QByteArray("renewToken.php")
                               << Fields{{u"token"_s, t}};
    }

    void operationParameters() {
        QFETCH(QString, currentDir);
        QFETCH(QString, operation);
        QFETCH(QByteArray, endpoint);
        // QFETCH is a macro, and the comma in QMap<QString, QString> would split its argument; the
        // alias Fields avoids that.
        QFETCH(Fields, fields);

        Fixture f;
        // Moving to a folder sends a listing of its own. It is waited for and forgotten, or the
        // "list" row would count two. For the rows at the root the folder does not change and
        // there is nothing to forget.
        f.view.setCurrentDir(currentDir);
        QVERIFY(f.settle());
        f.forgetRequests();

        if (operation == u"create")
            f.view.createFolder(u"A"_s);
        else if (operation == u"rename")
            f.view.renameFile(u"a.txt"_s, u"b.txt"_s);
        else if (operation == u"delete")
            f.view.deleteFile(u"a.txt"_s);
        else if (operation == u"share")
            f.view.shareFile(u"a.txt"_s, true);
        else if (operation == u"unshare")
            f.view.shareFile(u"a.txt"_s, false);
        else if (operation == u"list")
            f.view.reload();
        else if (operation == u"tree")
            f.view.fetchStructure();
        else if (operation == u"renew")
            f.view.renewToken();
        // settle() knows only of requests the server has received and could return at once before
        // the first arrives, so that one is awaited separately.
        QVERIFY(f.server.waitForRequests(1));
        QVERIFY(f.settle());
        const auto sent = f.requestsTo(endpoint);
        // A changing operation is followed by a listing, but that goes to viewAll.php and is
        // filtered out here.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().formFields(), fields);
    }

    void listingReplies_data() {
        // Every row starts from a listing of two files with 7 bytes used, so the values 2 and 7
        // afterwards mean that nothing was replaced.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("files");   // -1: the earlier listing stays
        QTest::addColumn<qint64>("used"); // storage afterwards

        QTest::addRow("success") << kListing << 1 << qint64(5);
        // The status is accepted as text and in capitals. The replacement depends on J() giving
        // double quotes and no space after the colon. It works on a copy, as kListing is shared by
        // the tests.
        QTest::addRow("text status TRUE")
            << QByteArray(kListing).replace("\"status\":true", "\"status\":\"TRUE\"") << 1
            << qint64(5);
        QTest::addRow("status false")
            << J("{'status':false,'data':{'files':[]}}") << -1 << qint64(7);
        QTest::addRow("no payload") << J("{'status':true}") << -1 << qint64(7);
        // A payload without a files list counts as an empty folder, unlike a reply without a
        // payload, which leaves the old listing alone.
        QTest::addRow("payload without files empties the listing")
            << J("{'status':true,'data':{'storage':{'used':9,'remaining':1}}}") << 0 << qint64(9);
        // Files and storage are taken independently: the list becomes empty while the earlier 7
        // stays.
        QTest::addRow("payload without storage keeps the figures")
            << J("{'status':true,'data':{'files':[]}}") << 0 << qint64(7);
    }

    void listingReplies() {
        QFETCH(QByteArray, reply);
        QFETCH(int, files);
        QFETCH(qint64, used);

        Fixture f;
        f.server.setRoute("/api/viewAll.php",
                          Reply::envelope(J("{'status':true,'data':{'files':[{'filename':'old',"
                                            "'filesize':1,'modified':2,'shared':false,"
                                            "'isfolder':false},{'filename':'older','filesize':1,"
                                            "'modified':2,'shared':false,'isfolder':false}],"
                                            "'storage':{'used':7,'remaining':3}}}"),
                                          kOffset));
        f.view.windowShown();
        QTRY_COMPARE(f.view.fileCount(), 2);
        QTRY_VERIFY(!f.view.isLoading());

        f.server.setRoute("/api/viewAll.php", Reply::envelope(reply, kOffset));
        QSignalSpy loading(&f.view, &ContentView::isLoadingChanged);
        f.view.reload();
        // Both flags have to be set before reload() returns, with no turn of the event loop in
        // between.
        QVERIFY(f.view.isLoading() && f.view.isNavigating());
        QTRY_VERIFY(!f.view.isLoading());
        QVERIFY(!f.view.isNavigating());
        // Reloading the same folder keeps its entries when the reply is refused, whereas moving to
        // another folder clears them, as failedListingShowsItsMessage() checks.
        QCOMPARE(f.view.fileCount(), files < 0 ? 2 : files);
        QVERIFY(f.auth.storage());
        QCOMPARE(f.auth.storage()->used, used);
        // A refusal is a readable reply and leaves no log line; the log is for failures such as a
        // dropped connection or an error page.
        QVERIFY(f.logLines.isEmpty());
    }

    void filteredListFollowsListingAndOptions() {
        Fixture f;
        f.server.setRoute("/api/viewAll.php",
                          Reply::envelope(J("{'status':true,'data':{'files':["
                                            "{'filename':'b.txt','filesize':1,'modified':2,"
                                            "'shared':false,'isfolder':false},"
                                            "{'filename':'a.txt','filesize':9,'modified':2,"
                                            "'shared':false,'isfolder':false},"
                                            "{'filename':'Z','filesize':0,'modified':2,"
                                            "'shared':false,'isfolder':true}]}}"),
                                          kOffset));
        f.view.windowShown();
        FilteredFilesModel *shown = f.view.filteredFiles();
        QTRY_COMPARE(shown->count(), 3);
        // The names are read through the model's rows and role, as a view would read them, so the
        // order found is the order shown.
        auto names = [shown] {
            QStringList list;
            for (int row = 0; row < shown->rowCount(); ++row)
                list.append(shown->index(row).data(FilteredFilesModel::FilenameRole).toString());
            return list;
        };
        // The default order puts folders first and then sorts by name, which moves a.txt ahead of
        // b.txt though the service sent them the other way round.
        QCOMPARE(names(), (QStringList{u"Z"_s, u"a.txt"_s, u"b.txt"_s}));
        f.view.setSortOption(SortOption::size);
        f.view.setSortOrder(SortOrder::descending);
        // By size, descending, a.txt (9) comes before b.txt (1). Folder Z has size 0 and would be
        // last if it were sorted with the files; it stays on top.
        QCOMPARE(names(), (QStringList{u"Z"_s, u"a.txt"_s, u"b.txt"_s}));
        f.view.setSortOrder(SortOrder::ascending);
        QCOMPARE(names(), (QStringList{u"Z"_s, u"b.txt"_s, u"a.txt"_s}));
        f.view.setSearchText(u"B."_s);
        // The search ignores case: "B." finds b.txt. It also hides the folder, which has no such
        // text in its name.
        QCOMPARE(names(), QStringList{u"b.txt"_s});
        // The controller's own listing is never reordered.
        QCOMPARE(f.view.files().first().filename, u"b.txt"_s);
    }

    void lateReplyOfAReplacedListingIsDropped() {
        Fixture f;
        // The reply is chosen by the folder asked for, and each listing holds an entry naming its
        // origin, so the test can tell whose reply was used.
        f.server.setHandler([](const RecordedRequest &request) {
            const bool slow = request.formFields().value(u"dir"_s) == u"slow"_s;
            const QByteArray name = slow ? "from-slow" : "from-fast";
            const Reply reply = Reply::envelope(
                J("{'status':true,'data':{'files':[{'filename':'") + name +
                    J("','filesize':1,'modified':2,'shared':false,'isfolder':true}]}}"),
                kOffset);
            // The listing asked for first answers last, so a view that simply took each reply as
            // it came would end on the wrong folder.
            return slow ? reply.withDelay(400) : reply.withDelay(100);
        });
        // The fixture's fixed route for listings has to go, so that the handler above answers
        // them.
        f.server.removeRoute("/api/viewAll.php");
        f.view.setCurrentDir(u"slow"_s);
        // The second change follows without a turn of the event loop, so the first listing is
        // certainly still unanswered.
        f.view.setCurrentDir(u"fast"_s);
        QVERIFY(f.view.isNavigating());
        QTRY_VERIFY(!f.view.isNavigating());
        // value(0) gives a default entry for an empty list, so a missing listing fails the
        // comparison instead of reading out of range.
        QCOMPARE(f.view.files().value(0).filename, u"from-fast"_s);
        // The slow folder's reply, due 400 ms after its request, would land within this spell.
        QTest::qWait(500);
        QCOMPARE(f.view.files().value(0).filename, u"from-fast"_s);
        QVERIFY(f.logLines.isEmpty());
    }

    // A refused delete was still answered, and the view lists the folder again to show what the
    // drive holds. The window is never shown in this test, so the single listing can only come
    // from the delete.
    void changingOperationReloadsWhateverTheStatus() {
        Fixture f;
        f.server.setRoute("/api/delete.php",
                          Reply::envelope(J("{'status':false,'errMsg':'kept'}"), kOffset));
        f.view.deleteFile(u"a.txt"_s);
        QVERIFY(f.view.isLoading());
        QTRY_COMPARE(f.requestsTo("viewAll.php").size(), 1);
        QTRY_VERIFY(!f.view.isLoading());
        QVERIFY(f.logLines.isEmpty());
    }

    // The counterpart of the test above: with no reply there is no listing afterwards, just one
    // log line.
    void failedChangingOperationLogsAndDoesNotReload() {
        Fixture f;
        f.server.setRoute("/api/newDir.php", Reply::closeBeforeHeaders());
        f.view.createFolder(u"A"_s);
        // A reload would keep the view loading until its listing had reached the server.
        QTRY_VERIFY(!f.view.isLoading());
        QVERIFY(f.requestsTo("viewAll.php").isEmpty());
        QCOMPARE(f.logLines.size(), 1);
        QVERIFY(!f.logLines.first().isEmpty());
        // Log lines must not give the session token away.
        QVERIFY(!f.logLines.first().contains(u"T0K"_s));
    }

    // The listing's line has no fixed beginning, so its prefix is empty and the test only asks for
    // a line with some text.
    void failureLogLines_data() {
        QTest::addColumn<QByteArray>("endpoint");
        QTest::addColumn<QString>("prefix");
        QTest::addRow("tree") << QByteArray("/api/dirList.php") << u"Fetch structure error: "_s;
        QTest::addRow("renewal") << QByteArray("/api/renewToken.php")
                                 << u"Token renewal failed: "_s;
        QTest::addRow("listing") << QByteArray("/api/viewAll.php") << QString();
    }

    void failureLogLines() {
        QFETCH(QByteArray, endpoint);
        QFETCH(QString, prefix);
        Fixture f;
        f.server.setRoute(endpoint, Reply::htmlError(500));
        // The endpoint that was made to fail also selects the call, so a new row needs a branch
        // here or it would fall through to reload().
        if (endpoint.endsWith("renewToken.php"))
            f.view.renewToken();
        else if (endpoint.endsWith("dirList.php"))
            f.view.fetchStructure();
        else
            f.view.reload();
        QTRY_COMPARE(f.logLines.size(), 1);
        QVERIFY(f.logLines.first().startsWith(prefix));
        // Something has to follow the prefix: the reason for the failure.
        QVERIFY(f.logLines.first().size() > prefix.size());
        // An error page, even in answer to a renewal, does not end the session.
        QCOMPARE(f.auth.token(), u"T0K"_s);
    }

    void renewal_data() {
        // The token in the reply decides, not the status: a non-empty one is taken even with
        // status false, and an empty or absent one leaves T0K in place.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("token");
        QTest::addRow("new token") << J("{'status':true,'token':'NEW'}") << u"NEW"_s;
        QTest::addRow("status false still takes the token")
            << J("{'status':false,'token':'NEW2'}") << u"NEW2"_s;
        QTest::addRow("empty token ignored") << J("{'status':true,'token':''}") << u"T0K"_s;
        QTest::addRow("no token ignored") << J("{'status':true,'data':'x'}") << u"T0K"_s;
    }

    void renewal() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, token);
        Fixture f;
        f.server.setRoute("/api/renewToken.php", Reply::envelope(reply, kOffset));
        // Both spies are set up before the call so that they cannot miss a signal.
        QSignalSpy ended(&f.view, &ContentView::tokenRenewalEnded);
        QSignalSpy changed(&f.auth, &AuthManager::tokenChanged);
        f.view.renewToken();
        // The reply has been read and dealt with; a kept token is then a decision, not a race.
        QVERIFY(ended.wait());
        QCOMPARE(f.server.repliesSent(), 1);
        QCOMPARE(f.auth.token(), token);
        const bool kept = token == u"T0K"_s;
        // Keeping the old token must not announce a change, and taking a new one announces it
        // once.
        QCOMPARE(changed.size(), kept ? 0 : 1);
        QVERIFY(f.auth.isAuthenticated());
        // Ignoring a token is not a failure.
        QVERIFY(f.logLines.isEmpty());
    }

    void timerRenewsAfterTheWindowIsShown() {
        Fixture f;
        f.server.setRoute("/api/renewToken.php",
                          Reply::envelope(J("{'status':true,'token':'FRESH'}"), kOffset));
        // The interval is set before the window is shown, which is what starts the timer. It is
        // short enough for a renewal to fall well within the 3000 ms allowed below.
        f.view.setRenewalInterval(std::chrono::milliseconds(200));
        // Two intervals pass with no window shown: a timer already running would renew here.
        QTest::qWait(400);
        QVERIFY(f.requestsTo("renewToken.php").isEmpty());
        f.view.windowShown();
        QTRY_VERIFY_WITH_TIMEOUT(!f.requestsTo("renewToken.php").isEmpty(), 3000);
        // The request reaches the server before its reply has been read, so the new token is
        // polled separately.
        QTRY_COMPARE(f.auth.token(), u"FRESH"_s);
        // The next listing carries the renewed token.
        f.view.reload();
        QTRY_COMPARE(f.lastField("viewAll.php", u"token"_s), u"FRESH"_s);
    }

    void withoutTokenNothingIsSent() {
        Fixture f(false);
        // With 20 ms between renewals, the 200 ms wait at the end spans about ten chances for the
        // timer to send something.
        f.view.setRenewalInterval(std::chrono::milliseconds(20));
        f.view.windowShown();
        f.view.setCurrentDir(u"X"_s);
        f.view.reload();
        f.view.fetchStructure();
        f.view.createFolder(u"A"_s);
        f.view.renameFile(u"a"_s, u"b"_s);
        f.view.deleteFile(u"a"_s);
        f.view.shareFile(u"a"_s, true);
        f.view.renewToken();
        f.view.downloadFile(u"a"_s);
        // The drop is still reported as accepted, although without a token no upload follows.
        QVERIFY(f.view.dropFiles({QUrl::fromLocalFile(f.dir.filePath(u"token"_s))}));
        // A call that gives up for want of a token must not leave the view waiting for a reply
        // that will never come.
        QVERIFY(!f.view.isLoading() && !f.view.isNavigating());
        // Several renewal intervals: any call sent all the same would reach the server here.
        QTest::qWait(200);
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(f.logLines.isEmpty());
    }

    void currentDirChangesListAndClearSelection() {
        Fixture f;
        f.view.setSelection({u"a.txt"_s});
        // The view is already at the root, so this sets the same value: no listing is sent and the
        // selection survives.
        f.view.setCurrentDir(QString());
        QVERIFY(!f.view.isNavigating() && !f.view.isLoading());
        // A listing sent all the same would reach the server within this spell.
        QTest::qWait(150);
        QVERIFY(f.server.requests().isEmpty());
        QCOMPARE(f.view.selection(), QStringList{u"a.txt"_s});

        f.view.navigateTo(u"Photos"_s);
        QCOMPARE(f.view.currentDir(), u"Photos"_s);
        QVERIFY(f.view.selection().isEmpty());
        // navigateTo() takes a name relative to the current folder, so 2024 inside Photos becomes
        // Photos/2024.
        f.view.navigateTo(u"2024"_s);
        QCOMPARE(f.view.currentDir(), u"Photos/2024"_s);
        // The first listing is cancelled by the second and may never reach the server.
        QTRY_COMPARE(f.lastField("viewAll.php", u"dir"_s), u"Photos/2024"_s);
    }

    void treeArrives() {
        Fixture f;
        f.view.windowShown();
        // The rows are the root, X and Y, so index 2 below is Y with its full path.
        QTRY_COMPARE(f.view.folderTree()->rowCount(), 3);
        QCOMPARE(f.view.folderTree()->rows().at(2).path, u"X/Y"_s);
        // A failed reload keeps the tree that was shown.
        f.server.setRoute("/api/dirList.php", Reply::envelope(J("{'status':false}"), kOffset));
        f.view.fetchStructure();
        // The message shows that the failed reply has been dealt with; only then does the
        // unchanged row count mean anything.
        QTRY_VERIFY(!f.view.treeMessage().isEmpty());
        QCOMPARE(f.view.folderTree()->rowCount(), 3);
    }

    void droppedFilesUploadInOrderAndReloadOnce() {
        Fixture f;
        QStringList paths;
        for (const char *name : {"one.txt", "two.txt", "three.txt"}) {
            // The file is closed when it goes out of scope at the end of each round, which writes
            // its content to disk before the upload reads it.
            QFile file(f.dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name);
            paths.append(file.fileName());
        }
        f.view.setCurrentDir(u"X"_s);
        QVERIFY(f.settle());
        // Removes the listing caused by entering X, so the counts below start from zero. settle()
        // is not used after this.
        f.server.takeRequests();
        // Replies spaced apart, so that a reload after each upload would show as several.
        f.server.setHandler([](const RecordedRequest &request) {
            int delay = 0;
            // The upload is recognised by the file name in its multipart body. The replies come
            // after about 0, 300 and 600 ms.
            if (request.body.contains("filename=\"two.txt\""))
                delay = 300;
            else if (request.body.contains("filename=\"three.txt\""))
                delay = 600;
            return Reply::envelope(J("{'status':true}"), kOffset).withDelay(delay);
        });
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        QSignalSpy finished(&f.uploads, &UploadManager::uploadFinished);
        QVERIFY(f.view.dropFiles(urls));
        // All three requests are out before the slower replies are due, so the uploads run side by
        // side and do not wait for one another.
        QTRY_COMPARE(f.requestsTo("upload.php").size(), 3);
        QCOMPARE(f.uploads.uploads().size(), 3);
        QCOMPARE(f.uploads.uploads().at(0).filename, u"one.txt"_s);
        QCOMPARE(f.uploads.uploads().at(2).filename, u"three.txt"_s);
        // The drop is one batch: nothing is listed until its last upload has its reply, and
        // then the folder is listed once.
        QTRY_COMPARE(finished.size(), 2);
        // Two of the three uploads have ended and the third reply is still about 300 ms away; a
        // listing after each upload would already have been asked for.
        QCOMPARE(f.requestsTo("viewAll.php").size(), 0);
        QTRY_COMPARE(f.requestsTo("viewAll.php").size(), 1);
        // A second listing for the same drop would arrive within this spell.
        QTest::qWait(300);
        QCOMPARE(f.requestsTo("viewAll.php").size(), 1);
        // Each upload goes into the folder shown when it was dropped.
        QStringList sent;
        for (const RecordedRequest &upload : f.requestsTo("upload.php")) {
            // This is the dir field as it stands in a multipart body: header, blank line, value X.
            QVERIFY(upload.body.contains("name=\"dir\"\r\n\r\nX\r\n"));
            for (const char *name : {"one.txt", "two.txt", "three.txt"})
                if (upload.body.contains(QByteArray("filename=\"") + name + '"'))
                    sent.append(QString::fromLatin1(name));
        }
        // The uploads run in parallel and may reach the server in any order, so the names are
        // sorted before comparing. Only the manager's own list, checked above, has to keep the
        // order of the drop.
        sent.sort();
        QCOMPARE(sent, (QStringList{u"one.txt"_s, u"three.txt"_s, u"two.txt"_s}));
    }

    // An upload checks taken names against the listing shown only while that listing still
    // shows the folder as the drive holds it; otherwise it lists the folder afresh first.
    void uploadsTrustTheShownListingOnlyWhileItIsFresh_data() {
        // Each event is brought about after a fresh listing of the root, and the second column
        // says whether that listing may still be trusted.
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("fresh");
        QTest::addRow("nothing since the listing") << u"nothing"_s << true;
        QTest::addRow("an upload ended in the folder") << u"upload here"_s << false;
        QTest::addRow("an upload ended in another folder") << u"upload elsewhere"_s << true;
        QTest::addRow("a change is under way") << u"change"_s << false;
        QTest::addRow("the folder is being listed") << u"listing"_s << false;
    }
    void uploadsTrustTheShownListingOnlyWhileItIsFresh() {
        QFETCH(QString, event);
        QFETCH(bool, fresh);
        Fixture f;
        QFile local(f.dir.filePath(u"new.txt"_s));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write("new");
        // The file object lives until the end of the test, so it is closed explicitly; otherwise
        // its content might still be buffered when the upload reads it.
        local.close();
        f.view.windowShown();
        QTRY_VERIFY(!f.view.isLoading() && f.view.fileCount() == 1);
        // All rows have to start from a fresh listing, or an expected "not fresh" would prove
        // nothing about the event.
        QVERIFY(f.view.isListingFresh());

        QSignalSpy finished(&f.uploads, &UploadManager::uploadFinished);
        if (event == u"upload here" || event == u"upload elsewhere") {
            // The upload goes straight to the manager, not through the view, so the view can learn
            // of it only from the manager. An empty folder means the root, which is the one shown.
            f.uploads.startUpload(local.fileName(), u"T0K"_s,
                                  event == u"upload here" ? QString() : u"X"_s);
            QTRY_COMPARE(finished.size(), 1);
        } else if (event == u"change") {
            // The reply is held back for 2000 ms so that the change is still under way when
            // freshness is checked below.
            f.server.setRoute("/api/newDir.php",
                              Reply::envelope(J("{'status':true}"), kOffset).withDelay(2000));
            f.view.createFolder(u"N"_s);
        } else if (event == u"listing") {
            // The delayed reply keeps the listing in progress during the check, in the same way.
            f.server.setRoute("/api/viewAll.php",
                              Reply::envelope(kListing, kOffset).withDelay(2000));
            f.view.reload();
        }
        QCOMPARE(f.view.isListingFresh(), fresh);

        // Takes the delay away again, so that a listing made for the name check is answered at
        // once.
        f.server.setRoute("/api/viewAll.php", Reply::envelope(kListing, kOffset));
        f.server.takeRequests();
        f.view.uploadFiles({QUrl::fromLocalFile(local.fileName())});
        QTRY_COMPARE(f.requestsTo("upload.php").size(), 1);
        // A stale listing is replaced by one fetched for the check, before anything is sent.
        QList<RecordedRequest> sent = f.server.requests();
        // Other requests, such as the folder tree loaded with the window, could come first and
        // hide the order that matters here.
        sent.removeIf([](const RecordedRequest &r) {
            return r.path != "/api/viewAll.php" && r.path != "/api/upload.php";
        });
        // With a fresh listing the upload is the first request; otherwise a listing has to come
        // before it.
        QCOMPARE(sent.first().path,
                 fresh ? QByteArray("/api/upload.php") : QByteArray("/api/viewAll.php"));
    }
};

// No window is created in these tests, so a core application without a display is enough; it still
// provides the event loop that the network and the timers need.
QTEST_GUILESS_MAIN(ContentViewTest)
#include "tst_contentview.moc"
