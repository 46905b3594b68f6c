// SPDX-License-Identifier: Apache-2.0
#include "AppHarness.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

// Drives the sign-in screen with mouse and key events against a scripted server, and checks what
// the screen shows, which requests the server records and what the session store holds afterwards.
// Apart from the check of the host names, a test builds its own AppHarness, scripts the routes it
// needs, opens the window and looks items up by object name. The _data functions supply the rows
// that the test of the same name reads with QFETCH; the metatype declaration lets a Reply be such
// a column. Results that arrive through the event loop are awaited with QTRY_ macros or
// waitForRequests; the plain checks read the state at that moment.
Q_DECLARE_METATYPE(quorvel::testing::Reply)

namespace {

// Taken from the harness, so the envelopes built here keep to its one value.
constexpr int kOffset = AppHarness::kOffset;

// The answer for /api/viewAll.php once a sign-in succeeds: no files, but storage figures. The main
// view asks for it as soon as it opens.
Reply listing() {
    return Reply::envelope(J("{'status':true,'data':{'files':[],'storage':{'used':1,'remaining':"
                             "2}}}"),
                           kOffset);
}

// The matching answer for /api/dirList.php: a root folder with no subfolder list at all.
Reply tree() {
    return Reply::envelope(J("{'status':true,'data':{'structure':{'name':'rootDir'}}}"), kOffset);
}

// Types into a field the way a user does: click it, then the keys.
void typeInto(QQuickItem *field, const QString &text) {
    // The keys go to the window, which hands them to whichever item has the active focus. Without
    // the wait below, the first characters could land in another field. A failed wait is recorded
    // and leaves only this helper, so the calling test still runs on.
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    // toLatin1() gives 0 for a character outside Latin-1, so the text must stay within that set.
    for (const QChar c : text)
        QTest::keyClick(field->window(), c.toLatin1());
}

} // namespace

class LoginViewTest : public QObject {
    Q_OBJECT

private slots:
    // A binding loop is a fault of the view's own, whatever its test looks at.
    void init() { QTest::failOnWarning(QRegularExpression(u"Binding loop"_s)); }

    // All four combinations are listed, so a button that looks at just one of the fields fails one
    // of the middle rows.
    void buttonFollowsTheFields_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");

        QTest::addRow("both empty") << QString() << QString() << false;
        QTest::addRow("no password") << u"ann"_s << QString() << false;
        QTest::addRow("no user name") << QString() << u"secret"_s << false;
        QTest::addRow("both filled") << u"ann"_s << u"secret"_s << true;
    }

    void buttonFollowsTheFields() {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, enabled);
        AppHarness app;
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        // An empty value means the field is never touched, which is the state of a fresh screen.
        if (!username.isEmpty())
            typeInto(findItem(window, u"usernameField"_s), username);
        if (!password.isEmpty())
            typeInto(findItem(window, u"passwordField"_s), password);

        QQuickItem *button = findItem(window, u"signInButton"_s);
        QVERIFY(button);
        QTRY_COMPARE(button->isEnabled(), enabled);
        // Read once, without waiting: the opacity has to switch together with the enabled state. A
        // fade would still be somewhere between 0.5 and 1.0 here.
        QCOMPARE(button->opacity(), enabled ? 1.0 : 0.5);

        // A disabled button ignores the click: nothing reaches the service.
        click(button);
        // The filled row ends with the click; what a started sign-in does is checked by the tests
        // below.
        if (!enabled) {
            // A request wrongly sent by the click would arrive within this spell.
            QTest::qWait(50);
            QCOMPARE(app.server.requests().size(), 0);
        }
    }

    // The reply never comes, so the sign-in stays under way for as long as the checks need.
    void signingInShowsTheSpinnerAtFullOpacity() {
        AppHarness app;
        app.server.setRoute("/api/checkValid.php", Reply::hang());
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        typeInto(findItem(window, u"usernameField"_s), u"ann"_s);
        typeInto(findItem(window, u"passwordField"_s), u"secret"_s);

        QQuickItem *button = findItem(window, u"signInButton"_s);
        QVERIFY(!isShown(findItem(window, u"signInSpinner"_s)));
        click(button);
        // Once the request is in, the attempt has certainly begun, and the checks that follow
        // describe the busy state.
        QVERIFY(app.server.waitForRequests(1));

        QTRY_VERIFY(isShown(findItem(window, u"signInSpinner"_s)));
        QVERIFY(!isShown(findItem(window, u"signInLabel"_s)));
        QVERIFY(!button->isEnabled());
        // Compares the spinner with the button's parent, so dimming anywhere between the two shows
        // up. A button at 0.5 would pull the spinner down to half of what the parent has.
        QCOMPARE(effectiveOpacity(findItem(window, u"signInSpinner"_s)),
                 effectiveOpacity(button->parentItem()));
        // The button is disabled here as well, yet keeps 1.0: the 0.5 belongs to empty fields and
        // not to a sign-in under way.
        QCOMPARE(button->opacity(), 1.0);
    }

    // Only the shortcut with both fields filled may sign in. Each of the other rows takes away one
    // condition: the modifier or the password.
    void keyboard_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("signsIn");

        QTest::addRow("Ctrl-Return, fields filled")
            << u"secret"_s << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::addRow("Return alone") << u"secret"_s << Qt::KeyboardModifiers() << false;
        QTest::addRow("Ctrl-Return, no password")
            << QString() << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    }

    void keyboard() {
        QFETCH(QString, password);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, signsIn);
        AppHarness app;
        // A refusal brings up the error box, which the rows that must not sign in use below as the
        // mark that an attempt has run to its end.
        app.server.setRoute("/api/checkValid.php",
                            Reply::envelope(J("{'status':false,'errMsg':'no'}"), kOffset));
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        typeInto(findItem(window, u"usernameField"_s), u"ann"_s);
        if (!password.isEmpty())
            typeInto(findItem(window, u"passwordField"_s), password);

        // The focus is still in the field typed into last, so this also covers a text field that
        // would swallow the shortcut.
        QTest::keyClick(window, Qt::Key_Return, modifiers);
        if (signsIn) {
            QVERIFY(app.server.waitForRequests(1));
            return;
        }
        // A sign-in that does start afterwards is the first request: the key sent none.
        if (password.isEmpty())
            typeInto(findItem(window, u"passwordField"_s), u"x"_s);
        // The button needs both fields, hence the single character typed above when the row has no
        // password. If the earlier key had sent a request as well, the count at the end would be
        // 2.
        click(findItem(window, u"signInButton"_s));
        QVERIFY(app.server.waitForRequests(1));
        // Waiting for the error box lets the whole exchange finish before the requests are
        // counted.
        QTRY_VERIFY(isShown(findItem(window, u"errorBox"_s)));
        QCOMPARE(app.server.requests().size(), 1);
    }

    // Keys only: Tab walks the fields to the button, which shows its focus ring and signs in on
    // Space, Return or Enter; Shift+Tab walks back.
    void tabReachesSignIn_data() {
        // Return and Enter are different keys to Qt, the main one and the one on the keypad, so a
        // handler for one does not cover the other.
        QTest::addColumn<Qt::Key>("key");
        QTest::addRow("Space") << Qt::Key_Space;
        QTest::addRow("Return") << Qt::Key_Return;
        QTest::addRow("Enter") << Qt::Key_Enter;
    }

    void tabReachesSignIn() {
        QFETCH(Qt::Key, key);
        AppHarness app;
        // With no answer the screen stays as it is after the key, so nothing else can add to the
        // request count.
        app.server.setRoute("/api/checkValid.php", Reply::hang());
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *user = findItem(window, u"usernameField"_s);
        QQuickItem *password = findItem(window, u"passwordField"_s);
        QQuickItem *button = findItem(window, u"signInButton"_s);
        QQuickItem *ring = findItem(window, u"signInFocusRing"_s);
        QVERIFY(user && password && button && ring);

        // Nothing is clicked in this test, since a click would set the focus by itself. The first
        // Tab in a fresh window has to reach the user name.
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(user->hasActiveFocus());
        for (const char c : {'a', 'n', 'n'})
            QTest::keyClick(window, c);
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(password->hasActiveFocus());
        for (const char c : {'p', 'w'})
            QTest::keyClick(window, c);
        QVERIFY(!isShown(ring));
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(button->hasActiveFocus());
        QVERIFY(isShown(ring));
        // The border is a grouped property: it is read as an object first, and the colour is then
        // read from that object.
        QCOMPARE(ring->property("border").value<QObject *>()->property("color").value<QColor>(),
                 QColor(u"#0a6cdf"_s));

        QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(password->hasActiveFocus());
        QVERIFY(!isShown(ring));
        QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(user->hasActiveFocus());
        // Two Tabs go out without a wait between them; only where they end up matters, as the
        // single steps were checked above.
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(button->hasActiveFocus());
        // Shows that walking the focus sent nothing, so the one request counted at the end comes
        // from the key under test.
        QCOMPARE(app.server.requests().size(), 0);
        QTest::keyClick(window, key);
        QVERIFY(app.server.waitForRequests(1));
        QCOMPARE(app.server.requests().size(), 1);
    }

    // Each row pairs a failing reply with the text the error box must show for it.
    void messages_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message"); // empty: the transport error's own description

        QTest::addRow("refused without a message")
            << Reply::envelope(J("{'status':false}"), kOffset) << u"Login failed"_s;
        // The status is the string 'false' here and not a boolean; it has to count as a refusal
        // too, with the service's own text passed on.
        QTest::addRow("refused with the service's message")
            << Reply::envelope(J("{'status':'false','errMsg':'Wrong password for ann'}"), kOffset)
            << u"Wrong password for ann"_s;
        QTest::addRow("accepted without a token")
            << Reply::envelope(J("{'status':true,'data':{}}"), kOffset) << u"No token found"_s;
        // A top-level token that is present but empty decides the matter: the 'T' inside data must
        // not be taken in its place.
        QTest::addRow("empty top-level token")
            << Reply::envelope(J("{'status':true,'token':'','data':{'token':'T'}}"), kOffset)
            << u"No token found"_s;
        // The wording of a transport error is not fixed here, so the empty message tells
        // messages() to find it out when the test runs.
        QTest::addRow("connection closed") << Reply::closeBeforeHeaders() << QString();
    }

    void messages() {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        AppHarness app;
        // Has to come before transportErrorFor(), which sends its own request to this same route
        // and needs the same reply.
        app.server.setRoute("/api/checkValid.php", reply);
        if (message.isEmpty())
            message = transportErrorFor(app);
        // The helper returns an empty text when it gets no answer in time. Stopping here keeps the
        // later comparison from being made against nothing.
        QVERIFY(!message.isEmpty());

        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QVERIFY(!isShown(findItem(window, u"errorBox"_s)));
        typeInto(findItem(window, u"usernameField"_s), u"ann"_s);
        typeInto(findItem(window, u"passwordField"_s), u"secret"_s);
        click(findItem(window, u"signInButton"_s));

        QTRY_VERIFY(isShown(findItem(window, u"errorBox"_s)));
        QCOMPARE(findItem(window, u"errorText"_s)->property("text").toString(), message);
        // The typed values stay, and the next attempt clears the message at once.
        QCOMPARE(findItem(window, u"usernameField"_s)->property("text").toString(), u"ann"_s);
        QCOMPARE(findItem(window, u"passwordField"_s)->property("text").toString(), u"secret"_s);
        // The second attempt gets no answer, so the box can only vanish because the attempt began,
        // not because a new result replaced the old one.
        app.server.setRoute("/api/checkValid.php", Reply::hang());
        click(findItem(window, u"signInButton"_s));
        QTRY_VERIFY(!isShown(findItem(window, u"errorBox"_s)));
        // None of the replies in the table may leave a token behind, not even the two with a true
        // status.
        QVERIFY(app.auth.token().isNull());
    }

    void passwordIsNeverShown() {
        AppHarness app;
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *field = findItem(window, u"passwordField"_s);
        typeInto(field, u"hunter2"_s);
        QCOMPARE(field->property("text").toString(), u"hunter2"_s);
        // Looks for the first six letters instead of the whole word, so a display that masks only
        // the last character fails as well.
        QVERIFY(!field->property("displayText").toString().contains(u"hunter"_s));
        // One shown character for each typed one: "hunter2" has 7.
        QCOMPARE(field->property("displayText").toString().size(), 7);
    }

    // Neither the clipboard nor an input method gets hold of the password; the user name is
    // an ordinary text.
    void secretStaysInItsField_data() {
        // The two fields get the same treatment and opposite expectations. The user name row
        // proves that the keys and the clipboard do work here, so an unchanged clipboard in the
        // password row means something.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("secret");
        QTest::addRow("password") << u"passwordField"_s << true;
        QTest::addRow("user name") << u"usernameField"_s << false;
    }

    void secretStaysInItsField() {
        QFETCH(QString, field);
        QFETCH(bool, secret);
        AppHarness app;
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *item = findItem(window, field);
        typeInto(item, u"hunter2"_s);
        // A known text goes in first. If copying from the password field does nothing, "before" is
        // still there afterwards.
        QGuiApplication::clipboard()->setText(u"before"_s);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), secret ? u"before"_s : u"hunter2"_s);
        QTest::keyClick(window, Qt::Key_X, Qt::ControlModifier);
        // For the user name the clipboard already holds "hunter2" from the copy, so it is the
        // emptied field that shows the cut took place. The password must still be whole.
        QCOMPARE(item->property("text").toString(), secret ? u"hunter2"_s : QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), secret ? u"before"_s : u"hunter2"_s);

        const auto hints = Qt::InputMethodHints(item->property("inputMethodHints").toInt());
        // Only these three flags are compared: the password needs all of them, the user name must
        // have none, and other hints are left out of the check.
        const auto sensitive = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText;
        QCOMPARE(hints & sensitive, secret ? sensitive : Qt::InputMethodHints());
        // What the input method is told by the item that has the keys.
        QQuickItem *editor = window->activeFocusItem();
        QVERIFY(editor);
        // Asks the focused item itself, because a hint set on the named field is of no use if it
        // does not reach the item that takes the input.
        const auto queried = Qt::InputMethodHints(editor->inputMethodQuery(Qt::ImHints).toInt());
        QCOMPARE(queried & sensitive, secret ? sensitive : Qt::InputMethodHints());
    }

    void signingInLetsThePasswordGo() {
        AppHarness app;
        app.server.setRoute("/api/checkValid.php",
                            Reply::envelope(J("{'status':true,'data':{'token':'T1'}}"), kOffset));
        // The main view loads its listing and its tree right after the sign-in, so both routes
        // must be ready before the click.
        app.server.setRoute("/api/viewAll.php", listing());
        app.server.setRoute("/api/dirList.php", tree());
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        // Both objects go away with the login screen. A QPointer turns null when its object is
        // destroyed, so it can be tested at any later time.
        QPointer<QQuickItem> field = findItem(window, u"passwordField"_s);
        QPointer<QObject> controller =
            findItem(window, u"loginView"_s)->property("login").value<QObject *>();
        QVERIFY(controller);
        typeInto(findItem(window, u"usernameField"_s), u"ann"_s);
        typeInto(field, u"hunter2"_s);

        // Read at the moment the session store signs in, before the screen goes.
        QString fieldText = u"unread"_s;
        // The start value tells a handler that never ran from one that found an empty text:
        // "unread" would fail the comparisons below.
        QString controllerCopy = u"unread"_s;
        // Signal and handler share a thread, so this runs inside the emission, while the login
        // screen may still exist. A field or controller that is already gone counts as empty.
        QObject::connect(&app.auth, &AuthManager::isAuthenticatedChanged, &app.context, [&] {
            fieldText = field ? field->property("text").toString() : QString();
            controllerCopy = controller ? controller->property("password").toString() : QString();
        });
        click(findItem(window, u"signInButton"_s));
        QTRY_VERIFY(findVisibleItem(window, u"mainView"_s));
        QCOMPARE(fieldText, QString());
        QCOMPARE(controllerCopy, QString());
        // Clearing the copy is not enough: the controller that held the password has to be
        // destroyed too.
        QTRY_VERIFY(!controller);
    }

    void signingInShowsTheMainWindowAndLogoutReturns() {
        AppHarness app;
        app.server.setRoute("/api/checkValid.php",
                            Reply::envelope(J("{'status':true,'data':{'token':'T1'}}"), kOffset));
        app.server.setRoute("/api/viewAll.php", listing());
        app.server.setRoute("/api/dirList.php", tree());
        // Set up before the window opens, so a signal sent too early, with only the login screen
        // up, would be counted.
        QSignalSpy appeared(&app.context, &app::AppContext::mainWindowAppeared);
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        // The login screen cannot be resized.
        QCOMPARE(window->size(), QSize(440, 560));
        // Minimum and maximum equal to the size are what fix the window at 440 by 560.
        QCOMPARE(window->minimumSize(), QSize(440, 560));
        QCOMPARE(window->maximumSize(), QSize(440, 560));
        QVERIFY(findVisibleItem(window, u"loginView"_s));
        QCOMPARE(appeared.size(), 0);

        typeInto(findItem(window, u"usernameField"_s), u"ann"_s);
        typeInto(findItem(window, u"passwordField"_s), u"secret"_s);
        click(findItem(window, u"signInButton"_s));

        QTRY_VERIFY(findVisibleItem(window, u"mainView"_s));
        // The login view must have left the window, not merely be hidden behind the main view.
        QTRY_VERIFY(!findItem(window, u"loginView"_s));
        QCOMPARE(app.auth.token(), u"T1"_s);
        QCOMPARE(appeared.size(), 1);
        QCOMPARE(window->minimumSize(), QSize(1100, 750));
        // The cap of 440 by 560 has to be lifted for the main view; 5000 is simply far above it.
        QVERIFY(window->maximumWidth() > 5000);
        QVERIFY(window->width() >= 1100 && window->height() >= 750);

        QQuickItem *logout = findVisibleItem(window, u"logoutButton"_s);
        QVERIFY(logout);
        click(logout);
        QTRY_VERIFY(app.auth.token().isNull());
        QTRY_VERIFY(findVisibleItem(window, u"loginView"_s));
        QTRY_VERIFY(!findItem(window, u"mainView"_s));
        QVERIFY(app.auth.token().isNull());
        // The same window is used again, so it has to shrink back from at least 1100 by 750 to the
        // fixed login size.
        QCOMPARE(window->size(), QSize(440, 560));
        // A fresh screen: the earlier attempt's fields are gone.
        QCOMPARE(findItem(window, u"usernameField"_s)->property("text").toString(), QString());
    }

    // The port appears only when the address carries one that is not the scheme's default.
    void serviceHostNamesWhereThePasswordGoes_data() {
        QTest::addColumn<QString>("apiRoot");
        QTest::addColumn<QString>("shown");

        QTest::addRow("https, default port")
            << u"https://drive.example.com/api/"_s << u"drive.example.com"_s;
        QTest::addRow("https, own port")
            << u"https://drive.example.com:8443/api/"_s << u"drive.example.com:8443"_s;
        // What stands before the @ is user info, so the password would go to evil.example, and
        // that is the name to show.
        QTest::addRow("user info is not the host")
            << u"https://drive.example.com@evil.example/api/"_s << u"evil.example"_s;
        // The brackets stay, since without them the port would run into the address.
        QTest::addRow("IPv6 loopback") << u"http://[::1]:8080/api/"_s << u"[::1]:8080"_s;
        QTest::addRow("plain http, default port") << u"http://localhost/api/"_s << u"localhost"_s;
        // A look-alike international name shows as what it really is.
        QTest::addRow("international name in ASCII")
            << u"https://dr\u00efve.example/api/"_s << u"xn--drve-6pa.example"_s;
    }

    void serviceHostNamesWhereThePasswordGoes() {
        QFETCH(QString, apiRoot);
        QFETCH(QString, shown);
        ServiceConfig config;
        config.apiRoot = apiRoot;
        // The text comes from the service's configuration alone, so neither window nor server is
        // needed. The service is declared before the context that points to it, and so outlives
        // it.
        APIService service(config);
        app::AppContext context(&service, nullptr, nullptr, {});
        QCOMPARE(context.serviceHost(), shown);
    }

    void hostIsShownUnderTheCard() {
        AppHarness app;
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *host = findItem(window, u"serviceHostText"_s);
        QVERIFY(host);
        QTRY_VERIFY(isShown(host));
        const QUrl root(app.server.apiRoot());
        // QUrl::port() is -1 when the address has no port, so this expectation relies on the test
        // server's address naming one.
        QCOMPARE(host->property("text").toString(),
                 u"Signs in to %1:%2"_s.arg(root.host()).arg(root.port()));
        QQuickItem *card = findItem(window, u"loginCard"_s);
        // The two items may have different parents; scene coordinates make their edges comparable.
        const QRectF cardRect = card->mapRectToScene(card->boundingRect());
        const QRectF hostRect = host->mapRectToScene(host->boundingRect());
        QVERIFY2(hostRect.top() >= cardRect.bottom(), "the host text lies under the card");
        QVERIFY(hostRect.bottom() <= window->height());
        // pixelSize() is -1 for a font sized in points, so the comparison has a meaning only while
        // both fonts are set in pixels.
        QVERIFY(host->property("font").value<QFont>().pixelSize() <
                findItem(window, u"signInLabel"_s)->property("font").value<QFont>().pixelSize());
    }

    // Started from a menu with a setting it cannot use, the screen says why and sends nothing.
    void settingsProblemIsShownAndSignInIsOff() {
        AppHarness app;
        const QString problem = u"The service address \"http://drive.example.com/api/\" must be "
                                u"https, or http to this machine."_s;
        // Set before the window opens, so the screen has to show the problem from the start,
        // without an attempt to sign in.
        app.context.setSettingsProblem(problem);
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QTRY_VERIFY(isShown(findItem(window, u"errorBox"_s)));
        QCOMPARE(findItem(window, u"errorText"_s)->property("text").toString(), problem);
        // The line that says where the password goes is absent while there is no address to use.
        QVERIFY(!isShown(findItem(window, u"serviceHostText"_s)));

        // Both fields are filled, so empty fields cannot be the reason why the button is off.
        typeInto(findItem(window, u"usernameField"_s), u"ann"_s);
        typeInto(findItem(window, u"passwordField"_s), u"secret"_s);
        QQuickItem *button = findItem(window, u"signInButton"_s);
        QVERIFY(!button->isEnabled());
        // Both ways to sign in are tried, as the shortcut does not pass through the button.
        click(button);
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        // A request wrongly sent by the click or the keys would arrive within this spell.
        QTest::qWait(100);
        QCOMPARE(app.server.requests().size(), 0);
    }

private:
    // What the platform says for the reply that the service was scripted with.
    static QString transportErrorFor(AppHarness &app) {
        QString description;
        bool done = false;
        // Sends a plain request through the app's own service to the scripted route. The form can
        // stay empty, because the reply is scripted whatever is sent.
        app.service.request<LoginData>(u"checkValid.php"_s, {}, &app.context,
                                       [&](ServiceReply<LoginData> reply) {
                                           if (!reply)
                                               description = reply.error().description;
                                           done = true;
                                       });
        // The callback runs from the event loop, which qWaitFor keeps turning for up to five
        // seconds. An empty result tells messages() that no description was obtained.
        if (!QTest::qWaitFor([&] { return done; }, 5000))
            return {};
        // Takes this request off the server's record, so the test itself starts with none.
        app.server.takeRequests();
        return description;
    }
};

QTEST_MAIN(LoginViewTest)
#include "tst_loginview.moc"
