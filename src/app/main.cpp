// SPDX-License-Identifier: Apache-2.0
#include "AppContext.h"
#include "FramePacing.h"
#include "PortalDialogs.h"
#include "ProxyPrompt.h"
#include "QuorvelQml.h"
#include "SingleInstance.h"
#include "StatusBarSetup.h"

#include "service/APIService.h"
#include "service/ServiceConfig.h"
#include "session/AuthManager.h"
#include "session/FallbackTokenStore.h"
#include "transfers/UploadManager.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <cstring>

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

constexpr char kHelp[] =
    "Usage: quorvel [options]\n"
    "A desktop client for a cloud drive.\n"
    "\n"
    "Options:\n"
    "  -h, --help                    Show this help and exit.\n"
    "  -v, --version                 Show the version and exit.\n"
    "  --api-root URL                The service's API root (https, path /api/).\n"
    "  --scramble-offset N           The scrambling offset of the service's replies.\n"
    "  --share-link-root URL         Where share links start (path /s/).\n"
    "  --ca-certificates FILE        Extra CA certificates (PEM) to trust.\n"
    "  --settings-errors-in-window   Show an unusable setting on the login screen\n"
    "                                instead of only printing it.\n"
    "\n"
    "Settings are read from the command line, the environment (QUORVEL_API_ROOT,\n"
    "QUORVEL_SCRAMBLE_OFFSET, QUORVEL_SHARE_LINK_ROOT, QUORVEL_CA_CERTIFICATES), then\n"
    "~/.config/quorvel/quorvel.conf and /etc/xdg/quorvel/quorvel.conf. See quorvel(1).\n";

bool hasArgument(int argc, char *argv[], std::initializer_list<const char *> names) {
    for (int i = 1; i < argc; ++i) {
        for (const char *name : names) {
            if (std::strcmp(argv[i], name) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[]) {
    // Answered before any application object exists, so that neither needs a display.
    if (hasArgument(argc, argv, {"--help", "-h", "--help-all"})) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (hasArgument(argc, argv, {"--version", "-v"})) {
        std::fputs("quorvel " QUORVEL_VERSION "\n", stdout);
        return 0;
    }
    // Started from a desktop menu nobody reads standard error, so the login screen says it.
    const bool settingsErrorsInWindow = hasArgument(argc, argv, {"--settings-errors-in-window"});

    // The settings are checked before the application object, which would need a display;
    // all but the CA certificates, which Qt's TLS back end reads only once an application exists.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString settingsProblem;
    const auto reportProblem = [&](const QString &problem) {
        std::fprintf(stderr, "quorvel: cannot start: %s\n", qPrintable(problem));
        settingsProblem = problem;
        return !settingsErrorsInWindow;
    };
    if (auto early =
            ServiceConfig::load(arguments + QStringList{u"--ca-certificates="_s}, environment);
        !early && reportProblem(early.error()))
        return 2;

    app::preventBusAutolaunch(environment);
    // The desktop's own file dialogs where its portal answers and the user picked no theme.
    app::usePortalDialogsWhereAnswering(argc, argv);
    app::drawRequestedFramesAtOnce(environment);

    // A QApplication, as the tray item is a QSystemTrayIcon of QtWidgets.
    QGuiApplication::setDesktopFileName(u"io.quorvel.Quorvel"_s);
    QApplication application(argc, argv);
    // The windows decide: with a tray item the run outlives them (see AppContext).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setApplicationName(u"Quorvel"_s);
    QGuiApplication::setOrganizationName(u"Quorvel"_s);
    app::readFontsAhead();
    app::loadTranslations(application, QLocale());
    QGuiApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));

    // A later launch hands its arguments to the running Quorvel, which opens a window for it.
    app::SingleInstance instance(app::SingleInstance::defaultSocketPath());
    switch (instance.claim(QGuiApplication::arguments())) {
    case app::SingleInstance::Role::Secondary:
        return 0;
    case app::SingleInstance::Role::Failed:
        std::fprintf(stderr, "quorvel: cannot start: %s\n", qPrintable(instance.errorString()));
        return 2;
    case app::SingleInstance::Role::Primary:
        break;
    }

    // With a problem shown on the login screen, the placeholders stand in and sign-in stays off.
    ServiceConfig config;
    if (settingsProblem.isEmpty()) {
        auto loaded = ServiceConfig::load(arguments, environment);
        if (loaded)
            config = *loaded;
        else if (reportProblem(loaded.error()))
            return 2;
    }

    APIService service(config);
    APIService::setShared(&service);
    AuthManager auth(makeDefaultTokenStore());
    // The first screen follows the stored token; a slow keychain only delays the choice.
    auth.waitForReady(std::chrono::milliseconds(3000));

    QQmlApplicationEngine engine;
    app::prepareEngine(engine);
    app::AppContext context(&service, &auth, UploadManager::shared(), config.shareLinkRoot);
    context.setSettingsProblem(settingsProblem);
    context.setExitHandler(&QCoreApplication::exit);
    context.setWindowSource(&engine, QUrl(QString::fromUtf16(app::kMainWindowUrl)));
    tray::StatusBarSetup statusBar(&context, &engine);
    app::ProxyPrompt proxyPrompt(service.proxyCredentials(), &engine);
    QObject::connect(&instance, &app::SingleInstance::anotherLaunch, &context,
                     &app::AppContext::openForAnotherLaunch);

    QQuickWindow *window = context.newWindow();
    if (!window)
        return 1;
    if (environment.value(u"QUORVEL_EXIT_AFTER_FIRST_FRAME"_s) == u"1")
        quitAfterFirstFrame(window);
    // The installed icon theme's copy, for X11 window managers that ignore the desktop entry. Read
    // once the first frame is up: reading its sizes loads every image format plugin, and windows
    // already shown take the application's icon when it changes.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &application,
        [] { QGuiApplication::setWindowIcon(QIcon::fromTheme(u"io.quorvel.Quorvel"_s)); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    return application.exec();
}
