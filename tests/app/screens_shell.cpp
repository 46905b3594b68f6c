// SPDX-License-Identifier: Apache-2.0
// Renders the application shell's screens into PNG files for review:
//   screens_shell --out DIR [--devserver PATH]
// With a devserver binary, the main window is signed in to its demo drive; the transfer panels
// always run against a scripted loopback service, so that running, finished and failed
// transfers show at once. scripts/screenshots runs every build-*/tests/app/screens_* program
// this way, so other screens add their own program beside this one.

#include "AppHarness.h"

#include "QmlSaveDialog.h"
#include "QuorvelQml.h"
#include "WindowSession.h"

#include "browser/ContentView.h"
#include "session/FileTokenStore.h"
#include "session/LoginController.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTest>

#include "JsonText.h"

#include <cstdio>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Set once by main() before the first screen is made; save() joins each picture's name to it.
QString g_out;
// Windows that did not open, pictures that could not be written and buttons that were not found
// add up here. One failure does not stop the later screens; main() turns a count above zero into
// exit status 1.
int g_failures = 0;

void settle(int ms) {
    // qWait() keeps the event loop running, so animations, timers and socket traffic go on
    // meanwhile. A plain sleep would freeze the very state the picture waits for.
    QTest::qWait(ms);
}

// Waits for `ready`; a screen taken after a wait that gave up may show the wrong state, so says so.
template <typename Ready> bool waitFor(const char *what, Ready ready, int timeout) {
    if (QTest::qWaitFor(ready, timeout))
        return true;
    // Reported but not counted in g_failures. Callers that cannot go on without the result check
    // for it themselves, as devserverScreens() does with the controller.
    std::fprintf(stderr, "screens_shell: gave up waiting for %s\n", what);
    return false;
}

void save(QQuickWindow *window, const QString &name) {
    settle(400);
    const QImage image = window->grabWindow();
    const QString path = QDir(g_out).filePath(name + u".png"_s);
    // A null image means the window could not be grabbed. The ".png" suffix picks the format.
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "screens_shell: could not write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

LoginController *loginOf(QQuickWindow *window) {
    // The view hands its controller out as a property. The result is null when the window has no
    // login view, or when the property holds another type.
    QQuickItem *view = findItem(window, u"loginView"_s);
    return view ? view->property("login").value<LoginController *>() : nullptr;
}

// Null for as long as the window has no main view, so callers also use it to tell when the sign-in
// has gone through.
ContentView *controllerOf(QQuickWindow *window) {
    QQuickItem *view = findItem(window, u"mainView"_s);
    return view ? view->property("controller").value<ContentView *>() : nullptr;
}

void loginScreens() {
    AppHarness app;
    // The refusal is scripted before the window opens, so it is in place when handleLogin() below
    // sends its request.
    app.server.setRoute("/api/checkValid.php",
                        Reply::envelope(J("{'status':false,'errMsg':'Wrong user name or "
                                          "password'}"),
                                        AppHarness::kOffset));
    QQuickWindow *window = app.openWindow();
    if (!window)
        return void(++g_failures);
    settle(1500);
    save(window, u"login-idle"_s);

    LoginController *login = loginOf(window);
    login->setUsername(u"ann"_s);
    login->setPassword(u"not-the-password"_s);
    login->handleLogin();
    waitFor(
        "the login message", [&] { return login->hasErrorMessage(); }, 5000);
    save(window, u"login-message"_s);
}

// Started from the desktop menu with a setting that cannot be used.
void settingsProblemScreen() {
    AppHarness app;
    // Set before the window opens, so the login view has the problem to show from its first frame.
    app.context.setSettingsProblem(u"The service address \"http://drive.example.com/api/\" must "
                                   u"be https, or http to this machine."_s);
    QQuickWindow *window = app.openWindow();
    if (!window)
        return void(++g_failures);
    save(window, u"login-settings-problem"_s);
}

// The demo drive of a real reference service, signed in through the login screen.
void devserverScreens(const QString &devserver) {
    // Declared before the process, so destroyed after it: on an early return QProcess first kills
    // the devserver, and only then is the folder it writes to removed.
    QTemporaryDir dir;
    QProcess server;
    server.start(devserver,
                 {u"--root"_s, dir.filePath(u"drives"_s), u"--state"_s, dir.filePath(u"state"_s),
                  u"--port"_s, u"0"_s, u"--seed-demo"_s, u"--demo-user"_s, u"demo"_s,
                  u"--demo-password"_s, u"demo-password"_s, u"--fast-hash"_s});
    QString apiRoot;
    QByteArray output;
    waitFor(
        "the devserver's address",
        [&] {
            // Output is gathered over the calls, because the line may arrive split between two
            // reads; the pattern is matched against all of it each time.
            output += server.readAllStandardOutput();
            const auto match =
                QRegularExpression(u"listening on (\\S+)"_s).match(QString::fromUtf8(output));
            if (match.hasMatch())
                apiRoot = match.captured(1);
            // A process that ended, or never started, also stops the wait, so a wrong path does
            // not cost the full 20 seconds. The empty address is then handled below.
            return !apiRoot.isEmpty() || server.state() == QProcess::NotRunning;
        },
        20000);
    if (apiRoot.isEmpty()) {
        std::fprintf(stderr, "screens_shell: the devserver did not start\n");
        return void(++g_failures);
    }

    ServiceConfig config;
    config.apiRoot = apiRoot;
    // Takes off the last four characters, which must be "api/": an address ending in "/api/"
    // becomes one ending in "/s/".
    config.shareLinkRoot = apiRoot.chopped(4) + u"s/"_s;
    // Read from the devserver's state folder only after it has reported its address. fromPath()
    // gives an empty list when there is no such file.
    config.extraCaCertificates = QSslCertificate::fromPath(dir.filePath(u"state/tls/cert.pem"_s));
    APIService service(config);
    AuthManager auth(std::make_unique<FileTokenStore>(dir.filePath(u"token"_s)));
    auth.waitForReady(std::chrono::milliseconds(2000));
    UploadManager uploads(&service);
    // Keeps company with pointers to the three objects above, so it comes after them and is
    // destroyed before them.
    app::AppContext context(&service, &auth, &uploads, config.shareLinkRoot);
    QQmlEngine engine;
    app::prepareEngine(engine);
    // The context needs both the engine and the window's address before newWindow() can make
    // anything.
    context.setWindowSource(&engine, QUrl(QString::fromUtf16(app::kMainWindowUrl)));
    QQuickWindow *window = context.newWindow();
    if (!window || !QTest::qWaitForWindowExposed(window))
        return void(++g_failures);

    LoginController *login = loginOf(window);
    login->setUsername(u"demo"_s);
    login->setPassword(u"demo-password"_s);
    login->handleLogin();
    waitFor(
        "the main window", [&] { return controllerOf(window) != nullptr; }, 10000);
    ContentView *controller = controllerOf(window);
    if (!controller)
        return void(++g_failures);
    waitFor(
        "the folder tree and the storage figures",
        [&] { return controller->folderTree()->rowCount() > 0 && auth.hasStorage(); }, 10000);
    settle(1500);
    save(window, u"main-window"_s);

    // A folder below the root, selected in the tree.
    const auto &rows = controller->folderTree()->rows();
    for (const auto &row : rows) {
        // The first row at this depth will do, and leaving at once means the rows are not walked
        // on after the folder changed. Without such a row the folder stays as it is and the next
        // picture shows the same listing.
        if (row.depth == 2) {
            controller->setCurrentDir(row.path);
            break;
        }
    }
    waitFor(
        "the subfolder's listing", [&] { return !controller->isLoading(); }, 10000);
    settle(1500);
    save(window, u"main-window-subfolder"_s);

    // The sidebar command hides the sidebar; the window's own toolbar row takes its controls.
    findItem(window, u"mainView"_s)->setProperty("sidebarVisible", false);
    settle(500);
    save(window, u"main-window-no-sidebar"_s);

    // Qt's own save dialog, where the desktop portal's is not used, in the application's look.
    if (QObject *dialog =
            findItem(window, u"mainView"_s)->findChild<QObject *>(u"saveFileDialog"_s)) {
        // Asking for a download is what opens the dialog. When the view has no such dialog, this
        // picture is left out without counting as a failure.
        controller->downloadFile(u"Welcome.md"_s);
        waitFor(
            "the save dialog to open", [&] { return dialog->property("visible").toBool(); }, 5000);
        settle(800);
        save(window, u"save-dialog"_s);
        // Called by name, since the dialog is known here only as a QObject. Rejecting it leaves
        // the download without a target.
        QMetaObject::invokeMethod(dialog, "reject");
        settle(200);
    }
    // Deleted by hand while the engine, the context and the managers it uses still exist; they are
    // locals and go only when the function returns.
    delete window;
    server.terminate();
    // If it has not ended after 3 seconds, the QProcess destructor kills it.
    server.waitForFinished(3000);
}

void transferScreens() {
    // With a token the harness starts signed in, so the window goes to the main view without a
    // login.
    AppHarness app(u"T"_s);
    const int offset = AppHarness::kOffset;
    // The routes are set before the window opens, since the main view loads the root by itself.
    // The storage figures add up to 10,000,000,000 bytes, 34% of them used.
    app.server.setRoute(
        "/api/viewAll.php",
        Reply::envelope(J("{'status':true,'data':{'files':[{'filename':'Reports','filesize':0,"
                          "'modified':1730000000,'shared':false,'isfolder':true},{'filename':"
                          "'holiday.mov','filesize':734003200,'modified':1731000000,'shared':"
                          "false,'isfolder':false}],'storage':{'used':3400000000,'remaining':"
                          "6600000000}}}"),
                        offset));
    app.server.setRoute(
        "/api/dirList.php",
        Reply::envelope(J("{'status':true,'data':{'structure':{'name':'rootDir','subdirs':[{"
                          "'name':'Reports'}]}}}"),
                        offset));
    QQuickWindow *window = app.openWindow();
    if (!window)
        return void(++g_failures);
    waitFor(
        "the main window", [&] { return controllerOf(window) != nullptr; }, 5000);
    ContentView *controller = controllerOf(window);
    QQuickItem *view = findItem(window, u"mainView"_s);
    auto *session = view->findChild<app::WindowSession *>();
    waitFor(
        "the root listing", [&] { return !controller->isLoading(); }, 5000);

    // Downloads: one finished, one cut off, one still arriving.
    const QList<Reply> downloads{Reply::raw(QByteArray(250000, 'a')),
                                 Reply::cutOff("partial", 5000000),
                                 Reply::slowBody(QByteArray(60000000, 'b'), 65536, 40)};
    const QStringList names{u"Quarterly report.pdf"_s, u"holiday.mov"_s, u"Design assets.zip"_s};
    for (int i = 0; i < downloads.size(); ++i) {
        // Queued just before its own download starts, so that reply i answers download i.
        app.server.enqueue("/api/download.php", downloads.at(i));
        controller->downloadManager()->startDownload(names.at(i), QString(), u"T"_s);
        waitFor(
            "the save dialog", [&] { return session->saveDialog()->pending(); }, 2000);
        // Answers the dialog in the user's place; the transfer has no target file until then.
        session->saveDialog()->accept(QUrl::fromLocalFile(app.dir.filePath(names.at(i))));
        // The first two are waited out one after the other. The third must still be arriving when
        // the pictures are taken, so it is left running.
        if (i < 2) {
            waitFor(
                "the download to end",
                [&] {
                    // Any phase but downloading ends the wait, so the one that is cut off counts
                    // as well as the one that finishes.
                    return controller->downloadManager()->downloads().value(i).status.phase !=
                           DownloadPhase::downloading;
                },
                5000);
        }
    }
    // Behind the one still arriving: one waiting its turn, one cancelled while waiting.
    DownloadManager *manager = controller->downloadManager();
    // The slow download now fills the only slot, so the two added next have to wait.
    manager->setMaxConcurrent(1);
    QUuid cancelled;
    for (const QString &name : {u"Site backup.tar"_s, u"Old export.csv"_s})
        cancelled = manager->enqueueDownload(
            {name, app.dir.filePath(name), u"T"_s, QString(), name, QString()});
    manager->cancelTask(cancelled);
    // Long enough for the rate to be known.
    waitFor(
        "the download rate to be known",
        [&] { return manager->downloads().value(2).bytesPerSecond > 0; }, 10000);
    waitFor(
        "the download to progress", [&] { return manager->downloads().value(2).progress > 0.2; },
        10000);

    app.startSampleUploads({u"budget-2025.xlsx"_s, u"scan 0042.png"_s, u"Field recordings.wav"_s},
                           1000);
    app.queueSampleUploads({u"Slides final.key"_s, u"Old draft.docx"_s}, 1000);

    settle(300);
    for (const auto &[button, name] : {std::pair{u"downloadButton"_s, u"downloads-panel"_s},
                                       std::pair{u"uploadButton"_s, u"uploads-panel"_s}}) {
        QQuickItem *item = findVisibleItem(window, button);
        if (!item) {
            ++g_failures;
            // A missing button costs its own picture only; the other panel is still tried.
            continue;
        }
        click(item);
        settle(600);
        save(window, name);
        // The second click puts the panel away, so it does not stand in the next picture.
        click(item);
        settle(300);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"out"_s, u"Folder for the PNG files."_s, u"dir"_s});
    parser.addOption({u"text-scale"_s, u"Text this many times the usual size."_s, u"factor"_s});
    parser.addOption({u"devserver"_s, u"quorvel-devserver binary."_s, u"path"_s});
    parser.process(application);
    quorvel::testing::prepareScreens(application, parser.value(u"text-scale"_s).toDouble());
    g_out = parser.value(u"out"_s);
    // mkpath() makes missing parent folders too, and also succeeds when the folder is already
    // there.
    if (g_out.isEmpty() || !QDir().mkpath(g_out)) {
        std::fprintf(stderr, "screens_shell: --out DIR is required\n");
        // Status 2 is for a call that cannot run at all, 1 for a run in which some picture failed.
        return 2;
    }

    loginScreens();
    settingsProblemScreen();
    // Without a devserver the signed-in main window pictures are skipped, which is no failure.
    if (parser.isSet(u"devserver"_s))
        devserverScreens(parser.value(u"devserver"_s));
    transferScreens();
    return g_failures == 0 ? 0 : 1;
}
