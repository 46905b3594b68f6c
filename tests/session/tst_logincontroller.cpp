// SPDX-License-Identifier: Apache-2.0
#include "service/APIService.h"
#include "session/AuthManager.h"
#include "session/FileTokenStore.h"
#include "session/LoginController.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "JsonText.h"
#include "TestServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Drives a LoginController against a local HTTP server and checks what the user would see, what
// the session holds and what went over the wire. Each test builds its own Fixture, scripts the
// server's replies, fills in the two fields and calls handleLogin(). The request then travels
// through APIService, and the answer ends up as an error message or as a token in AuthManager.
// Answers arrive through the event loop, so checks right after handleLogin() see the attempt in
// flight and the QTRY checks see its outcome. The offset here goes to both the service and the
// scripted envelopes, which have to agree.
constexpr int kOffset = 3;

// Member order matters. The server comes before the service because config() reads its address,
// and the controller comes last because it is given pointers to the service and the session;
// destruction runs in reverse, so it goes before both.
struct Fixture {
    QTemporaryDir dir;
    TestServer server;
    APIService service;
    AuthManager auth;
    LoginController login;

    Fixture()
        : service(config(server))
        , auth(std::make_unique<FileTokenStore>(dir.filePath(u"token"_s)))
        , login(&service, &auth) {}

    static ServiceConfig config(const TestServer &server) {
        ServiceConfig c;
        c.apiRoot = server.apiRoot();
        c.scrambleOffset = kOffset;
        return c;
    }
};

} // namespace

// Lets a Reply travel through a QVariant, which is how QTest stores data columns. The macro
// specialises a Qt template, so it stands outside the namespaces and names the type in full.
Q_DECLARE_METATYPE(quorvel::testing::Reply)

class LoginControllerTest : public QObject {
    Q_OBJECT

private slots:
    void outcomes_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message"); // empty: signed in
        QTest::addColumn<QString>("token");

        // With both tokens present the outer one is taken: TOP, not IN.
        QTest::addRow("top-level token wins")
            << Reply::envelope(J("{'status':true,'token':'TOP','data':{'token':'IN'}}"), kOffset)
            << QString() << u"TOP"_s;
        // The status may also be text, and upper case passes: 'TRUE' signs in just as true does.
        QTest::addRow("payload token")
            << Reply::envelope(J("{'status':'TRUE','data':{'token':'IN'}}"), kOffset) << QString()
            << u"IN"_s;
        // An outer token that is present but empty still counts as the answer, so the lookup does
        // not go on to IN and the attempt fails.
        QTest::addRow("empty top-level token")
            << Reply::envelope(J("{'status':true,'token':'','data':{'token':'IN'}}"), kOffset)
            << u"No token found"_s << QString();
        QTest::addRow("no token at all")
            << Reply::envelope(J("{'status':true}"), kOffset) << u"No token found"_s << QString();
        QTest::addRow("refused with a message")
            << Reply::envelope(J("{'status':false,'errMsg':'Wrong password'}"), kOffset)
            << u"Wrong password"_s << QString();
        // A status text that does not mean true refuses the sign-in even though a token came with
        // it, and a fixed message fills in for the absent errMsg.
        QTest::addRow("refused without a message")
            << Reply::envelope(J("{'status':'nope','token':'T'}"), kOffset) << u"Login failed"_s
            << QString();
    }

    // Each row has either a message or a token, so the emptiness of one column decides which final
    // state is expected.
    void outcomes() {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        QFETCH(QString, token);
        Fixture f;
        f.server.setDefaultReply(reply);
        f.login.setUsername(u"zoë"_s);
        f.login.setPassword(u"p&ss=+ word"_s);
        QVERIFY(f.login.canSignIn());
        f.login.handleLogin();
        // No event loop has run since handleLogin(), so the loading state has to be set within
        // that call; it is also what blocks a second sign-in meanwhile.
        QVERIFY(f.login.isLoading());
        QVERIFY(!f.login.canSignIn());
        QTRY_VERIFY(!f.login.isLoading());
        QCOMPARE(f.login.errorMessage(), message);
        QCOMPARE(f.login.hasErrorMessage(), !message.isEmpty());
        QCOMPARE(f.auth.isAuthenticated(), !token.isEmpty());
        if (!token.isEmpty())
            QCOMPARE(f.auth.token(), token);
        // Signed in, the controller lets the password go; refused, the user may try again.
        QCOMPARE(f.login.password(), token.isEmpty() ? u"p&ss=+ word"_s : QString());
        QCOMPARE(f.login.username(), u"zoë"_s);

        const auto fields = f.server.requests().constFirst().formFields();
        QCOMPARE(f.server.requests().constFirst().path, "/api/checkValid.php");
        // The field is the Base64 of the UTF-8 bytes: "zoë" is 7A 6F C3 AB, which gives
        // "em/Dqw==". The slash and equals signs also have to survive the form encoding.
        QCOMPARE(fields.value(u"username"_s), QString::fromLatin1(u"zoë"_s.toUtf8().toBase64()));
        QCOMPARE(QByteArray::fromBase64(fields.value(u"password"_s).toLatin1()),
                 u"p&ss=+ word"_s.toUtf8());
    }

    // The connection closes without a status line, so there is no server message to show. The
    // wording is left open, but some text must appear, and the password stays for another try.
    void transportErrorIsShown() {
        Fixture f;
        f.server.setDefaultReply(Reply::closeBeforeHeaders());
        f.login.setUsername(u"a"_s);
        f.login.setPassword(u"b"_s);
        f.login.handleLogin();
        QTRY_VERIFY(!f.login.isLoading());
        QVERIFY(f.login.hasErrorMessage());
        QVERIFY(!f.login.errorMessage().isEmpty());
        QVERIFY(!f.auth.isAuthenticated());
        QCOMPARE(f.login.password(), u"b"_s);
    }

    void nextAttemptClearsTheMessage() {
        Fixture f;
        f.server.enqueue(Reply::envelope(J("{'status':false}"), kOffset));
        f.server.enqueue(Reply::envelope(J("{'status':true,'token':'T'}"), kOffset).withDelay(200));
        f.login.setUsername(u"a"_s);
        f.login.setPassword(u"b"_s);
        f.login.handleLogin();
        QTRY_COMPARE(f.login.errorMessage(), u"Login failed"_s);
        f.login.handleLogin();
        // Checked before the event loop runs again, so the old message has to go when the attempt
        // starts, not when its answer arrives.
        QVERIFY(!f.login.hasErrorMessage());
        QTRY_VERIFY(f.auth.isAuthenticated());
    }

    // The session store's sign-in replaces the screen; by then the password is gone.
    void passwordIsGoneWhenTheSessionStoreSignsIn() {
        Fixture f;
        f.server.setDefaultReply(Reply::envelope(J("{'status':true,'token':'T'}"), kOffset));
        f.login.setUsername(u"a"_s);
        f.login.setPassword(u"hunter2"_s);
        // A marker that is neither empty nor the password, so a signal that never fired cannot
        // pass for a cleared password.
        QString passwordAtSignIn = u"unset"_s;
        connect(&f.auth, &AuthManager::isAuthenticatedChanged, this,
                [&] { passwordAtSignIn = f.login.password(); });
        f.login.handleLogin();
        QTRY_VERIFY(f.auth.isAuthenticated());
        QCOMPARE(passwordAtSignIn, QString());
        QCOMPARE(f.login.password(), QString());
    }

    void emptyFieldsDisableSigningIn_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("filled");
        QTest::addRow("both empty") << QString() << QString() << false;
        QTest::addRow("no password") << u"a"_s << QString() << false;
        QTest::addRow("no name") << QString() << u"b"_s << false;
        // A single space counts as filled: the fields are tested for emptiness without trimming.
        QTest::addRow("both") << u"a"_s << u" "_s << true;
    }

    void emptyFieldsDisableSigningIn() {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, filled);
        Fixture f;
        f.login.setUsername(username);
        f.login.setPassword(password);
        QCOMPARE(f.login.fieldsFilled(), filled);
        QCOMPARE(f.login.canSignIn(), filled);
        // Called even when canSignIn() is false, because handleLogin() has to refuse empty fields
        // itself.
        f.login.handleLogin();
        QCOMPARE(f.login.isLoading(), filled);
        if (!filled) {
            // A call made afterwards reaches the service; a sign-in sent before it would be there.
            bool witnessed = false;
            f.service.request<QString>(u"witness.php"_s, {}, this,
                                       [&](ServiceReply<QString>) { witnessed = true; });
            QTRY_VERIFY(witnessed);
            QCOMPARE(f.server.requests().size(), 1);
            QCOMPARE(f.server.requests().constFirst().path, "/api/witness.php"_ba);
        }
    }
};

QTEST_GUILESS_MAIN(LoginControllerTest)
#include "tst_logincontroller.moc"
