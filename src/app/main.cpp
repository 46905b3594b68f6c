#include "AppContext.h"
#include "QuorvelQml.h"
#include "StatusBarSetup.h"

#include "service/APIService.h"
#include "service/ServiceConfig.h"
#include "session/AuthManager.h"
#include "session/FallbackTokenStore.h"
#include "transfers/UploadManager.h"

#include <QApplication>
#include <QLocale>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace quorvel;

namespace {

// QUORVEL_EXIT_AFTER_FIRST_FRAME=1: print "first frame" once the first window has drawn and
// quit, so that the start-up time can be measured from outside.
void quitAfterFirstFrame(QQuickWindow *window) {
    QObject::connect(
        window, &QQuickWindow::frameSwapped, qApp,
        [] {
            std::fputs("first frame\n", stdout);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        Qt::SingleShotConnection);
}

} // namespace

int main(int argc, char *argv[]) {
    // A QApplication, as the tray item is a QSystemTrayIcon of QtWidgets.
    QApplication application(argc, argv);
    QGuiApplication::setApplicationName(u"Quorvel"_s);
    QGuiApplication::setOrganizationName(u"Quorvel"_s);
    app::loadTranslations(application, QLocale());

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    auto config = ServiceConfig::load(QGuiApplication::arguments(), environment);
    if (!config) {
        std::fprintf(stderr, "quorvel: cannot start: %s\n", qPrintable(config.error()));
        return 2;
    }

    APIService service(*config);
    APIService::setShared(&service);
    AuthManager auth(makeDefaultTokenStore());
    // The first screen follows the stored token; a slow keychain only delays the choice.
    auth.waitForReady(std::chrono::milliseconds(3000));

    QQmlApplicationEngine engine;
    app::prepareEngine(engine);
    app::AppContext context(&service, &auth, UploadManager::shared(), config->shareLinkRoot);
    context.setWindowSource(&engine, QUrl(QString::fromUtf16(app::kMainWindowUrl)));
    tray::StatusBarSetup statusBar(&context, &engine);

    QQuickWindow *window = context.newWindow();
    if (!window)
        return 1;
    if (environment.value(u"QUORVEL_EXIT_AFTER_FIRST_FRAME"_s) == u"1")
        quitAfterFirstFrame(window);
    return application.exec();
}
