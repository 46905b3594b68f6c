// SPDX-License-Identifier: Apache-2.0
// Resident memory of the real application around two large transfers: signed in against a
// quorvel-devserver process on loopback, it uploads a 1 GiB file through a drop on the file pane
// and downloads it again through the save dialog's answer. Prints the peak and the lasting
// growth over the resident size before the transfers.
#include "BenchSupport.h"
#include "UnderDisplay.h"

#include "AppContext.h"
#include "AppHarness.h"
#include "QuorvelQml.h"
#include "WindowSession.h"

#include "browser/ContentView.h"
#include "service/APIService.h"
#include "session/AuthManager.h"
#include "session/FileTokenStore.h"
#include "transfers/DownloadManager.h"
#include "transfers/UploadManager.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "DevServer.h"
#include "DriveClient.h"

#include <cstdio>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs the application's window, upload and download inside the benchmark's own process, so that
// statusKb() measures them directly. main() prepares the server, the session and the source file,
// opens the window, takes a baseline and resets the peak, then runs the upload and the download
// one after the other. The peak is read straight after the download, the lasting size after a
// pause. A failed step returns through fail() before any figure is printed.
constexpr qint64 kFileBytes = qint64(1) << 30;
constexpr double kPeakGoalMb = 96;
constexpr double kAfterGoalMb = 16;

bool writeFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // One 1 MiB block serves all 1024 writes, so making the file never needs 1 GiB of memory.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < kFileBytes; written += block.size()) {
        // Sets one byte in eight from the block's number and the position: in block 3, byte 8
        // becomes 3 + 8 = 11. Neighbouring blocks therefore differ.
        for (qsizetype i = 0; i < block.size(); i += 8)
            block[i] = char((written / block.size() + i) & 0xFF);
        // A short write, as on a full disk, counts as a failure.
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

int fail(const char *why) {
    std::printf("bench_app_transfer_memory cannot measure: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char *argv[]) {
    bench::ensureDisplay(argc, argv);
    QGuiApplication application(argc, argv);
    // Declared before the server and the window's objects, so the folder and its files are removed
    // after those are destroyed.
    QTemporaryDir local;
    DevServer server;
    if (!server.addUser(u"bench"_s, u"bench-Pass-1"_s))
        return fail("the user could not be made");
    // The limit is set to 2 GiB, twice the file's size, to leave room for the upload.
    if (!server.start({u"--max-upload"_s, QString::number(kFileBytes * 2)}))
        return fail(qPrintable(server.lastError()));
    DriveClient client(server.apiRoot(), server.certificatePath());
    const QString token = client.login(u"bench"_s, u"bench-Pass-1"_s);
    if (token.isEmpty())
        return fail("no session from the service");

    const QString source = local.filePath(u"big.bin"_s);
    if (!writeFile(source))
        return fail("the 1 GiB file could not be written");

    // The environment passed in is empty and none.conf is never created here, so the developer's
    // own settings do not choose the service.
    auto config = ServiceConfig::load({u"quorvel"_s, u"--api-root"_s, server.apiRoot().toString(),
                                       u"--ca-certificates"_s, server.certificatePath()},
                                      QProcessEnvironment(), local.filePath(u"none.conf"_s));
    if (!config)
        return fail(qPrintable(config.error()));
    const QString tokenFile = local.filePath(u"token"_s);
    {
        // The inner block closes the file, and so flushes the token, before FileTokenStore is
        // given its path.
        QFile file(tokenFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(token.toUtf8()) <= 0)
            return fail("the token file could not be written");
    }
    APIService service(*config);
    AuthManager auth(std::make_unique<FileTokenStore>(tokenFile));
    auth.waitForReady(std::chrono::seconds(3));
    UploadManager uploads(&service);
    QQmlEngine engine;
    app::prepareEngine(engine);
    app::AppContext context(&service, &auth, &uploads, config->shareLinkRoot);
    context.setWindowSource(&engine, QUrl(QString::fromUtf16(app::kMainWindowUrl)));
    QQuickWindow *window = context.newWindow();
    if (!window || !QTest::qWaitForWindowExposed(window))
        return fail("no window");
    QQuickItem *main = findVisibleItem(window, u"mainView"_s);
    auto *controller = main ? main->property("controller").value<ContentView *>() : nullptr;
    auto *session = main ? main->findChild<app::WindowSession *>() : nullptr;
    QQuickItem *pane = findVisibleItem(window, u"fileListView"_s);
    if (!controller || !session || !pane)
        return fail("the main window did not show");
    if (!QTest::qWaitFor([&] { return !controller->isLoading() && !controller->isNavigating(); },
                         10000))
        return fail("the first listing did not end");
    // The first frames and the listing's buffers settle before the baseline is taken.
    QTest::qWait(1000);

    // Both deltas are taken from this figure, so work added after it counts as transfer memory.
    const double beforeMb = double(bench::statusKb("VmRSS:")) / 1024.0;
    // Without the reset, VmHWM could still hold a higher peak from start-up, and the delta would
    // blame the transfers for it.
    if (!bench::resetPeakRss())
        return fail("the peak resident size cannot be reset here");

    // The drop, as the platform delivers it to the window.
    if (!dropUrlsOn(pane, {QUrl::fromLocalFile(source)}))
        return fail("the list did not take the drop");
    // An empty list and a pending upload both count as not ended, so the wait cannot finish before
    // the dropped file has started. Any other phase ends it, and the check below tells success
    // from failure.
    if (!QTest::qWaitFor(
            [&] {
                return !uploads.uploads().isEmpty() &&
                       uploads.uploads().last().status.phase != UploadPhase::uploading &&
                       uploads.uploads().last().status.phase != UploadPhase::pending;
            },
            300000))
        return fail("the upload did not end");
    if (uploads.uploads().last().status.phase != UploadPhase::completed)
        return fail(qPrintable(u"the upload failed: "_s + uploads.uploads().last().status.message));

    // The download, answered in the save dialog.
    const QString target = local.filePath(u"saved.bin"_s);
    // The name is that of the dropped file, which the finished upload has put on the service.
    controller->downloadFile(u"big.bin"_s);
    if (!QTest::qWaitFor([&] { return session->saveDialog()->pending(); }, 10000))
        return fail("the save dialog did not open");
    // The answer goes straight to saveDialog() instead of through a click, so the dialog object,
    // if found, is closed separately.
    session->saveDialog()->accept(QUrl::fromLocalFile(target));
    if (QObject *dialog = window->findChild<QObject *>(u"saveFileDialog"_s))
        QMetaObject::invokeMethod(dialog, "close");
    DownloadManager *downloads = controller->downloadManager();
    if (!QTest::qWaitFor(
            [&] {
                return !downloads->downloads().isEmpty() &&
                       !downloads->downloads().last().status.is(DownloadPhase::downloading);
            },
            300000))
        return fail("the download did not end");
    if (!downloads->downloads().last().status.is(DownloadPhase::completed))
        return fail(
            qPrintable(u"the download failed: "_s + downloads->downloads().last().status.message));
    // Compares the size only, not the contents. A file cut short would make the memory figures
    // describe a smaller transfer.
    if (QFileInfo(target).size() != kFileBytes)
        return fail("the downloaded file is not whole");
    // There is no reset between the transfers, so this is the higher peak of the two. Reading it
    // before the pause keeps later work out of it.
    const double peakMb = double(bench::statusKb("VmHWM:")) / 1024.0;
    // What stays once both are over and the window has settled.
    QTest::qWait(2000);
    const double afterMb = double(bench::statusKb("VmRSS:")) / 1024.0;

    // With 180 MB before, a peak of 250 and 190 after, the deltas are 70 and 10, within the goals
    // of 96 and 16, and the exit code is 0.
    const double peakDelta = peakMb - beforeMb;
    const double afterDelta = afterMb - beforeMb;
    std::printf("BENCH app_transfer_1g_peak_rss_delta_mb %.1f MB\n", peakDelta);
    std::printf("BENCH app_transfer_1g_rss_after_delta_mb %.1f MB\n", afterDelta);
    std::printf("resident before %.1f MB, peak %.1f MB, after %.1f MB (goals: peak +%.0f, after "
                "+%.0f)\n",
                beforeMb, peakMb, afterMb, kPeakGoalMb, kAfterGoalMb);
    // Flushed before the window is torn down, so the figures are out even if that ends the process
    // abruptly.
    std::fflush(stdout);
    delete window;
    // A missed goal exits with 1 just as a failed step does, but the figures have been printed by
    // then.
    return peakDelta <= kPeakGoalMb && afterDelta <= kAfterGoalMb ? 0 : 1;
}
