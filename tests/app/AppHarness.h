// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "AppContext.h"

#include "service/APIService.h"
#include "session/AuthManager.h"
#include "transfers/UploadManager.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "TestServer.h"

#include <memory>

namespace quorvel::testing {

// One application as a view test needs it: a loopback service, a session store in a temporary
// folder (never the user's keychain), the upload list, the window context and a QML engine with
// the application's modules.
class AppHarness {
public:
    static constexpr int kOffset = 3;

    // `storedToken`: the session token found in the store at start, as after an earlier run.
    explicit AppHarness(std::optional<QString> storedToken = std::nullopt);
    ~AppHarness();

    QTemporaryDir dir;
    TestServer server;
    APIService service;
    AuthManager auth;
    UploadManager uploads;
    app::AppContext context;
    QQmlEngine engine;

    // A new application window, shown and exposed.
    QQuickWindow *openWindow();
    // A view of one of the application's modules in a window of its own, shown and exposed.
    QQuickWindow *openView(const QString &qmlFile, const QVariantMap &properties);

    static ServiceConfig configFor(const TestServer &server);

    // Three uploads of `bytes` bytes each for the panels to show, under `names`: the first
    // finished, the second refused by the transport, the third still sending.
    void startSampleUploads(const QStringList &names, qsizetype bytes);
    // Two more behind the one still sending, one at a time: the first waits its turn, the
    // second is cancelled while waiting.
    void queueSampleUploads(const QStringList &names, qsizetype bytes);

private:
    std::unique_ptr<QQuickWindow> m_viewWindow;
};

// What a screens driver shows besides the defaults, as the application would for its user: the
// catalogue of the user's language (LANGUAGE=de), and text `textScale` times the usual size.
void prepareScreens(QCoreApplication &app, double textScale);

// The item named `name` below `root`, or null.
QQuickItem *findItem(QObject *root, const QString &name);
// Like findItem, but only an item that is visible on screen.
QQuickItem *findVisibleItem(QObject *root, const QString &name);
// A left click at the centre of `item` (or at `at` in the item's coordinates).
void click(QQuickItem *item, std::optional<QPointF> at = std::nullopt);
// The item's opacity as drawn: its own times that of every ancestor.
qreal effectiveOpacity(const QQuickItem *item);
// A drop of `urls` at the centre of `target`, as the platform delivers one from a file manager:
// enter, move, then drop. True when the drop was taken.
bool dropUrlsOn(QQuickItem *target, const QList<QUrl> &urls);

// HOME is a folder of the test's own while this lives, so that what suggests a folder in the
// user's home suggests one there; the real HOME comes back after.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_realHome;
};

// True once the window has drawn a frame after the call: items are polished, so laid out at
// their current sizes, before a frame is drawn.
bool waitForDrawnFrame(QQuickWindow *window);
bool isShown(const QQuickItem *item);
// The stops the keyboard passes through in `window` as Tab (Shift+Tab with `backwards`) is
// pressed, from where it is now until it comes back round to the first (at most `limit`). A stop
// inside a numbered row reads "row3/name".
QStringList tabChain(QQuickWindow *window, bool backwards, int limit = 40);
// The name of the item holding the keyboard in `window`, as tabChain() names it.
QString focusStop(QQuickWindow *window);
// Every item drawn below `root` (through the visual tree, so delegates are included), shown or
// not.
QList<QQuickItem *> allItems(QQuickItem *root);

} // namespace quorvel::testing
