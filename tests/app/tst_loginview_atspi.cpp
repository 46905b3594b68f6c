// SPDX-License-Identifier: Apache-2.0
#include "AppHarness.h"
#include "AtspiWalk.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

// The login screen as a screen reader on the same session bus reads it: over AT-SPI, through
// every text interface of every object. Run by tests/support/run-with-atspi.sh, which gives the
// test an accessibility bus of its own.

namespace {

const QString kUser = u"ann.visible"_s;
const QString kPassword = u"Qz7-hunter2-Xw"_s;

void typeInto(QQuickItem *field, const QString &text) {
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    for (const QChar c : text)
        QTest::keyClick(field->window(), c.toLatin1());
}

// Everything one object hands out, as separate texts: each read of the text interface on its
// own, and the unit-by-unit reads joined again, since a password read one character at a time
// spells itself out only when joined.
QStringList textsOf(const QJsonObject &node) {
    QStringList texts{node.value("name"_L1).toString(), node.value("description"_L1).toString()};
    for (const QJsonValue &attribute : node.value("attributes"_L1).toArray())
        texts << attribute.toString();
    const QJsonObject value = node.value("value"_L1).toObject();
    for (auto it = value.begin(); it != value.end(); ++it)
        texts << it.value().toVariant().toString();
    const QJsonObject text = node.value("text"_L1).toObject();
    texts << text.value("text"_L1).toString() << text.value("defaultAttributes"_L1).toString();
    for (const char *key :
         {"chars", "words", "lines", "sentences", "selections", "attributeRuns"}) {
        QString joined;
        for (const QJsonValue &piece : text.value(QLatin1StringView(key)).toArray()) {
            texts << piece.toString();
            joined += piece.toString();
        }
        texts << joined;
    }
    return texts;
}

} // namespace

class LoginAccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Without the bus this test would read nothing and find nothing: it must not pass.
        if (qEnvironmentVariableIsEmpty("QUORVEL_ATSPI_BUS_ADDRESS"))
            QFAIL("no AT-SPI bus: run this test through tests/support/run-with-atspi.sh");
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        // The bridge turns on once it has reached the bus.
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(),
                                  "the application never connected to the AT-SPI bus", 10000);
    }

    void passwordIsNowhereInTheTree_data() {
        QTest::addColumn<bool>("afterRefusal");
        QTest::addColumn<bool>("selectAll");
        QTest::addRow("while typing") << false << false;
        QTest::addRow("all of it selected") << false << true;
        QTest::addRow("kept after a refused sign-in") << true << false;
    }

    void passwordIsNowhereInTheTree() {
        QFETCH(bool, afterRefusal);
        QFETCH(bool, selectAll);
        AppHarness app;
        app.server.setRoute(
            "/api/checkValid.php",
            Reply::envelope(J("{'status':false,'errMsg':'Wrong password'}"), AppHarness::kOffset));
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        // The sign-in shortcut acts in the active window only.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QQuickItem *password = findItem(window, u"passwordField"_s);
        typeInto(findItem(window, u"usernameField"_s), kUser);
        typeInto(password, kPassword);
        QCOMPARE(password->property("text").toString(), kPassword);
        if (selectAll)
            QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        if (afterRefusal) {
            QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
            QTRY_VERIFY(isShown(findItem(window, u"errorBox"_s)));
            QCOMPARE(password->property("text").toString(), kPassword);
        }

        const QJsonArray nodes = walk();
        QVERIFY(!nodes.isEmpty());

        bool userSeen = false;
        int passwordFields = 0;
        for (const QJsonValue &entry : nodes) {
            const QJsonObject node = entry.toObject();
            const QStringList texts = textsOf(node);
            for (const QString &text : texts)
                QVERIFY2(!text.contains(kPassword),
                         qPrintable(u"the password is readable here: "_s +
                                    QString::fromUtf8(
                                        QJsonDocument(node).toJson(QJsonDocument::Compact))));
            const QString content = node.value("text"_L1).toObject().value("text"_L1).toString();
            // The walk does read text interfaces: the user name is there in the clear.
            if (content == kUser)
                userSeen = true;
            if (node.value("role"_L1).toString() == "password text"_L1) {
                ++passwordFields;
                QCOMPARE(node.value("name"_L1).toString(), u"Password"_s);
                // Echo characters only, or nothing.
                for (const QChar c : content)
                    QVERIFY2(c == QChar(u'\u2022'), qPrintable(content));
            }
        }
        QVERIFY2(userSeen, "the user name was not read through any text interface");
        QCOMPARE(passwordFields, 1);
    }

    // What a screen reader announces: every object of the screen has a role and a name, and the
    // error message is an alert that reads as itself.
    void everyObjectIsNamed_data() {
        QTest::addColumn<bool>("withError");
        QTest::addRow("fresh screen") << false;
        QTest::addRow("with the error message") << true;
    }

    void everyObjectIsNamed() {
        QFETCH(bool, withError);
        AppHarness app;
        app.server.setRoute(
            "/api/checkValid.php",
            Reply::envelope(J("{'status':false,'errMsg':'Wrong password'}"), AppHarness::kOffset));
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        if (withError) {
            typeInto(findItem(window, u"usernameField"_s), kUser);
            typeInto(findItem(window, u"passwordField"_s), kPassword);
            QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
            QTRY_VERIFY(isShown(findItem(window, u"errorBox"_s)));
        }

        const QJsonArray nodes = walk();
        QVERIFY(!nodes.isEmpty());
        QStringList named;
        for (const QJsonValue &entry : nodes) {
            const QJsonObject node = entry.toObject();
            const QString role = node.value("role"_L1).toString();
            const QString name = node.value("name"_L1).toString();
            const QString where =
                QString::fromUtf8(QJsonDocument(node).toJson(QJsonDocument::Compact));
            QVERIFY2(!role.isEmpty() && role != "unknown"_L1 && role != "invalid"_L1,
                     qPrintable(where));
            QVERIFY2(!name.isEmpty(), qPrintable(u"an object without a name: "_s + where));
            named << role + u": "_s + name;
        }
        QVERIFY2(named.contains(u"push button: Sign In"_s), qPrintable(named.join(u", "_s)));
        QVERIFY2(named.contains(u"text: Username"_s), qPrintable(named.join(u", "_s)));
        QVERIFY2(named.contains(u"password text: Password"_s), qPrintable(named.join(u", "_s)));
        QCOMPARE(named.contains(u"alert: Wrong password"_s), withError);
    }

private:
    static QJsonArray walk() { return atspiWalk(QStringLiteral(QUORVEL_ATSPI_WALK)); }
};

QTEST_MAIN(LoginAccessibilityTest)
#include "tst_loginview_atspi.moc"
