// SPDX-License-Identifier: Apache-2.0
// Renders the tray panel into PNG files for review:
//   screens_tray --out DIR [--devserver PATH]
// The panel runs against a scripted loopback service, so that finished, failed and running
// uploads show at once; scripts/screenshots runs it beside the shell's screens.

#include "AppHarness.h"
#include "StatusBarManager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QQuickView>
#include <QSystemTrayIcon>
#include <QTest>

#include "JsonText.h"

#include <cstdio>

using namespace quorvel;
using namespace quorvel::testing;
using namespace quorvel::tray;
using namespace Qt::StringLiterals;

namespace {

QString g_out;
int g_failures = 0;

// Takes an image rather than a window, because the tray icon is saved through it as well as the
// panel.
void save(const QImage &image, const QString &name) {
    const QString path = QDir(g_out).filePath(name + u".png"_s);
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "screens_tray: could not write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

void savePanel(StatusBarManager &manager, const QString &name) {
    // Toggling an open panel would close it. The check lets signedOut() call this twice on one
    // manager and keep the panel open in between.
    if (!manager.isPopoverShown())
        manager.togglePopover();
    if (!QTest::qWaitForWindowExposed(manager.popover())) {
        ++g_failures;
        return;
    }
    QTest::qWait(500);
    save(manager.popover()->grabWindow(), name);
}

void addUploads(AppHarness &app) {
    app.startSampleUploads(
        {u"Quarterly report.pdf"_s, u"IMG_2291.HEIC"_s, u"Holiday video 4K.mov"_s}, 4000);
    app.queueSampleUploads({u"Slides final.key"_s, u"Old draft.docx"_s}, 4000);
}

void signedInWithUploads() {
    AppHarness app(u"T"_s);
    // Set directly, so no listing has to be served. 38.4 of 50 billion bytes is 76.8%, above the
    // 0.75 at which the storage bar turns orange.
    app.auth.setStorage({38'400'000'000, 11'600'000'000});
    // Declared after the harness whose objects it points to, so it is destroyed first.
    StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
    addUploads(app);
    savePanel(manager, u"tray-panel-signed-in-uploads"_s);
    save(manager.statusItem()->icon().pixmap(64).toImage(), u"tray-icon"_s);
}

void signedInBeforeAnyListing() {
    AppHarness app(u"T"_s);
    // No storage figures are set, so the panel has a session but nothing to fill its storage
    // section with.
    StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
    savePanel(manager, u"tray-panel-signed-in-no-listing"_s);
}

void signedOut() {
    AppHarness app(u"T"_s);
    StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
    // Signs out after the manager exists, so the panel has to follow the change rather than start
    // from it.
    app.auth.logout();
    savePanel(manager, u"tray-panel-signed-out"_s);
    // Signed out after a listing: the figures stay, marked offline.
    app.auth.setStorage({47'000'000'000, 3'000'000'000});
    // The panel is still open from the picture before and takes up the new figures in place: 47 of
    // 50 billion bytes is 94%, above the 0.9 at which the bar turns red.
    savePanel(manager, u"tray-panel-signed-out-after-listing"_s);
}

} // namespace

int main(int argc, char *argv[]) {
    // A QApplication, not a QGuiApplication: QSystemTrayIcon belongs to Qt Widgets.
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"out"_s, u"Folder for the PNG files."_s, u"dir"_s});
    parser.addOption({u"text-scale"_s, u"Text this many times the usual size."_s, u"factor"_s});
    // Declared so that the command line used for the shell's screens works here too; process()
    // ends the program on an option it does not know.
    parser.addOption({u"devserver"_s, u"quorvel-devserver binary (unused)."_s, u"path"_s});
    parser.process(application);
    quorvel::testing::prepareScreens(application, parser.value(u"text-scale"_s).toDouble());
    g_out = parser.value(u"out"_s);
    if (g_out.isEmpty() || !QDir().mkpath(g_out)) {
        std::fprintf(stderr, "screens_tray: --out DIR is required\n");
        return 2;
    }

    signedInWithUploads();
    signedInBeforeAnyListing();
    signedOut();
    return g_failures == 0 ? 0 : 1;
}
