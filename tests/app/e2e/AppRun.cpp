// SPDX-License-Identifier: Apache-2.0
#include "AppRun.h"

#include "AppHarness.h"
#include "QuorvelQml.h"
#include "session/FileTokenStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTest>

namespace quorvel::testing {

// Builds the application's objects for a test and drives them as a user would. The constructor
// sets up the engine and window source but opens no window; openActiveWindow() does that, and the
// sign-in helper then works on the window it is given. configAgainst() makes the configuration a
// run starts from, and the file helpers prepare and check what is on disk.
AppRun::AppRun(const ServiceConfig &config, const QString &tokenFile)
    : service(config)
    , auth(std::make_unique<FileTokenStore>(tokenFile))
    , uploads(&service)
    , context(&service, &auth, &uploads, config.shareLinkRoot)
    , statusBar(&context, &engine) {
    auth.waitForReady(std::chrono::seconds(3));
    context.setExitHandler([this](int code) { exitCode = code; });
    app::prepareEngine(engine);
    context.setWindowSource(&engine, QUrl(QString::fromUtf16(app::kMainWindowUrl)));
}

// The windows go here because members are destroyed only after this body, so the engine and
// context still exist while the windows come down.
AppRun::~AppRun() {
    for (QQuickWindow *window : context.windows())
        delete window;
}

Expected<ServiceConfig, QString> configAgainst(const QUrl &apiRoot, const QString &certificate,
                                               const QString &missingSettingsFile,
                                               const QStringList &options) {
    // The first entry stands for the program name, and the empty environment keeps the variables
    // of the machine running the test out of the result.
    return ServiceConfig::load(QStringList{QStringLiteral("quorvel"), QStringLiteral("--api-root"),
                                           apiRoot.toString(), QStringLiteral("--ca-certificates"),
                                           certificate} +
                                   options,
                               QProcessEnvironment(), missingSettingsFile);
}

QQuickWindow *openActiveWindow(AppRun &run) {
    QQuickWindow *window = run.context.newWindow();
    if (!window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    window->requestActivate();
    return QTest::qWaitForWindowActive(window) ? window : nullptr;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder that cannot be made shows up as a failed open. Existing content is replaced, and empty
// `bytes` succeed as 0 == 0.
bool write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

namespace {

// Text must stay within Latin-1: toLatin1() turns other characters into 0.
void typeText(QQuickWindow *window, const QString &text) {
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace

void signInThroughTheLoginScreen(QQuickWindow *window, const QString &user,
                                 const QString &password) {
    QQuickItem *userField = findVisibleItem(window, QStringLiteral("usernameField"));
    QQuickItem *passwordField = findVisibleItem(window, QStringLiteral("passwordField"));
    QVERIFY(userField && passwordField);
    // After "Sign In Again" the screen keeps the user name.
    if (userField->property("text").toString() != user) {
        click(userField);
        // Key clicks go to the window's focus item, so typing any sooner could lose the first
        // characters.
        QTRY_VERIFY(userField->hasActiveFocus());
        typeText(window, user);
    }
    click(passwordField);
    QTRY_VERIFY(passwordField->hasActiveFocus());
    typeText(window, password);
    QQuickItem *button = findVisibleItem(window, QStringLiteral("signInButton"));
    QTRY_VERIFY(button->isEnabled());
    click(button);
    QTRY_VERIFY_WITH_TIMEOUT(findVisibleItem(window, QStringLiteral("mainView")), 10000);
}

} // namespace quorvel::testing
