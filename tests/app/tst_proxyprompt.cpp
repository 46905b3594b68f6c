// SPDX-License-Identifier: Apache-2.0
// The proxy's question in a real window: asked once per run, and the answer reaches the
// service's credentials.
#include "ProxyPrompt.h"
#include "QuorvelQml.h"

#include "service/NetworkProxy.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

// Opens the proxy question in a real window, fills in its fields, clicks one of its buttons and
// compares what the credentials object then hands out with that answer. Both data rows run the
// same steps; signIn picks the button and whether a value is expected. The second request has to
// follow the first answer, as it checks that an answered question is not put again.
class ProxyPromptTest : public QObject {
    Q_OBJECT

private slots:
    void answerIsKeptAndTheQuestionAskedOnce_data() {
        QTest::addColumn<bool>("signIn");
        QTest::addRow("signed in") << true;
        QTest::addRow("cancelled") << false;
    }

    void answerIsKeptAndTheQuestionAskedOnce() {
        QFETCH(bool, signIn);
        QQmlApplicationEngine engine;
        app::prepareEngine(engine);
        // Declared after the engine and before the prompt, which is given pointers to both: locals
        // are destroyed in reverse, so the prompt goes first.
        ProxyCredentials credentials;
        app::ProxyPrompt prompt(&credentials, &engine);

        credentials.requestFromUser(u"proxy.example"_s);
        QTRY_VERIFY(prompt.window() && prompt.window()->isVisible());
        QQuickWindow *window = prompt.window();
        auto *user = window->findChild<QQuickItem *>(u"proxyUserField"_s);
        auto *password = window->findChild<QQuickItem *>(u"proxyPasswordField"_s);
        QVERIFY(user && password);
        // Filled in for both rows, so the cancelled one also shows that typed text is not handed
        // out.
        user->setProperty("text", u"ann"_s);
        password->setProperty("text", u"s3cret"_s);
        auto *button = window->findChild<QQuickItem *>(signIn ? u"proxySignInButton"_s
                                                              : u"proxyCancelButton"_s);
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        // mouseClick takes window coordinates, hence the mapping from the button's own.
        const QPointF centre = button->mapToScene(button->boundingRect().center());
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(!prompt.window());

        const auto given = credentials.credentials(QNetworkProxy(QNetworkProxy::HttpProxy));
        QCOMPARE(given.has_value(), signIn);
        if (signIn) {
            QCOMPARE(given->user, u"ann"_s);
            QCOMPARE(given->password, u"s3cret"_s);
        }
        // Once per run, whatever the answer.
        credentials.requestFromUser(u"proxy.example"_s);
        // A second prompt, wrongly opened, would show within this spell.
        QTest::qWait(50);
        QVERIFY(!prompt.window());
    }
};

QTEST_MAIN(ProxyPromptTest)
#include "tst_proxyprompt.moc"
