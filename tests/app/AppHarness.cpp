// SPDX-License-Identifier: Apache-2.0
#include "AppHarness.h"

#include "QuorvelQml.h"

#include "session/FileTokenStore.h"

#include "JsonText.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace quorvel::testing {

// Builds the surroundings of a view test and drives the views the way a user would. AppHarness
// wires a local server, a session store, the upload list and a QML engine together, and opens
// windows or single views on them; the free functions then find items by object name, send them
// key, mouse and drop events, and report focus, visibility and opacity. Sample uploads go in two
// steps: queueSampleUploads() counts on the three that startSampleUploads() leaves in the list.
// Waits that fail show up as null, false or a list left short, not as a test failure raised here.
void prepareScreens(QCoreApplication &app, double textScale) {
    app::loadTranslations(app, QLocale());
    if (textScale > 1.0) {
        // A scale of 1.5 gives qRound(19.5), so 20 pixels; a scale of 1 or less leaves the font
        // alone.
        QFont font = QGuiApplication::font();
        // The views write their sizes for 13-pixel body text.
        font.setPixelSize(qRound(13 * textScale));
        QGuiApplication::setFont(font);
    }
}

// Static and dependent on the server alone, so the constructor can call it while later members do
// not exist yet.
ServiceConfig AppHarness::configFor(const TestServer &server) {
    ServiceConfig config;
    config.apiRoot = server.apiRoot();
    // Has to be the offset that startSampleUploads() gives to Reply::envelope().
    config.scrambleOffset = kOffset;
    config.shareLinkRoot = server.baseUrl().toString() + u"s/"_s;
    return config;
}

void AppHarness::startSampleUploads(const QStringList &names, qsizetype bytes) {
    const QList<Reply> replies{Reply::envelope(J("{'status':true}"), kOffset),
                               Reply::closeBeforeHeaders(), Reply::hang()};
    for (int i = 0; i < replies.size() && i < names.size(); ++i) {
        // Each reply is queued just before its own upload, and the wait below lets that upload end
        // before the next reply is added, so replies and files stay paired.
        server.enqueue("/api/upload.php", replies.at(i));
        const QString path = dir.filePath(names.at(i));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(bytes, 'u'));
        file.close();
        uploads.startUpload(path, u"T"_s, QString());
        (void)QTest::qWaitFor(
            [&] {
                // Expects a list that was empty at the start, as upload i must be entry i. The
                // third reply hangs, so for i == 2 it is enough that the entry exists; waiting for
                // its end would use up the 5 seconds.
                return uploads.count() == i + 1 &&
                       (i == 2 ||
                        uploads.uploads().value(i).status.phase != UploadPhase::uploading);
            },
            5000);
    }
}

void AppHarness::queueSampleUploads(const QStringList &names, qsizetype bytes) {
    // With a limit of one, the upload still hanging from startSampleUploads() holds the only slot,
    // so the files added here have to wait.
    uploads.setMaxConcurrent(1);
    QUuid last;
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(bytes, 'q'));
        file.close();
        last = uploads.enqueueUpload({path, u"T"_s, QString(), {}, false});
    }
    (void)QTest::qWaitFor([&] { return uploads.count() >= 3 + names.size(); }, 5000);
    // Cancelled only once the list holds the three earlier uploads and the new ones, five for two
    // names, so that the task is still waiting in the list.
    uploads.cancelTask(last);
}

namespace {

// The token is written before the store is handed to AuthManager, which therefore finds it at
// start. Without a token nothing is written.
std::unique_ptr<FileTokenStore> storeWith(const QTemporaryDir &dir,
                                          const std::optional<QString> &token) {
    auto store = std::make_unique<FileTokenStore>(dir.filePath(u"session-token"_s));
    if (token)
        store->writeNow(*token);
    return store;
}

} // namespace

// Members are built in the order the header declares them, not the order written here: dir and
// server must come before the store and the service that use them.
AppHarness::AppHarness(std::optional<QString> storedToken)
    : server(TestServer::Scheme::Http)
    , service(configFor(server))
    , auth(storeWith(dir, storedToken))
    , uploads(&service)
    , context(&service, &auth, &uploads, configFor(server).shareLinkRoot) {
    auth.waitForReady(std::chrono::milliseconds(2000));
    app::prepareEngine(engine);
    context.setWindowSource(&engine, QUrl(QString::fromUtf16(app::kMainWindowUrl)));
}

AppHarness::~AppHarness() {
    // Members are destroyed in reverse order, the engine before the context, so the windows are
    // deleted here while the engine still lives.
    for (QQuickWindow *window : context.windows())
        delete window;
    m_viewWindow.reset();
}

QQuickWindow *AppHarness::openWindow() {
    QQuickWindow *window = context.newWindow();
    if (window && !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

QQuickWindow *AppHarness::openView(const QString &qmlFile, const QVariantMap &properties) {
    QQmlComponent component(&engine, QUrl(qmlFile));
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
    if (!item) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // Replaces the window of an earlier call, so pointers from that call become invalid.
    m_viewWindow = std::make_unique<QQuickWindow>();
    m_viewWindow->setColor(QColor(u"#1e1e20"_s));
    item->setParentItem(m_viewWindow->contentItem());
    // setParentItem() only places the item in the scene; this parent makes the window own it, so
    // both go together.
    item->setParent(m_viewWindow.get());
    // An item of implicit size 300 by 100 gets a window of 500 by 700: 300 + 200 wide, and the
    // minimum 200 + 500 high.
    m_viewWindow->resize(int(qMax<qreal>(item->implicitWidth(), 200)) + 200,
                         int(qMax<qreal>(item->implicitHeight(), 200)) + 500);
    item->setPosition(QPointF(100, 40));
    m_viewWindow->show();
    if (!QTest::qWaitForWindowExposed(m_viewWindow.get()))
        return nullptr;
    return m_viewWindow.get();
}

QQuickItem *findItem(QObject *root, const QString &name) {
    if (!root)
        return nullptr;
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        root = window->contentItem();
    // A match that is not an item ends the search with null, without looking below it.
    if (root->objectName() == name)
        return qobject_cast<QQuickItem *>(root);
    auto *item = qobject_cast<QQuickItem *>(root);
    if (item) {
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
    }
    // Reaches items that are QObject descendants of the root but not in its visual tree.
    return root->findChild<QQuickItem *>(name);
}

// A null item counts as not shown. Opacity plays no part; effectiveOpacity() covers that.
bool isShown(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible())
            return false;
    }
    return item != nullptr;
}

QQuickItem *findVisibleItem(QObject *root, const QString &name) {
    QQuickItem *item = qobject_cast<QQuickItem *>(root);
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        item = window->contentItem();
    // A hidden item rules out its whole subtree, so a hidden item does not mask a visible one of
    // the same name elsewhere.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findVisibleItem(child, name))
            return found;
    }
    return nullptr;
}

QList<QQuickItem *> allItems(QQuickItem *root) {
    QList<QQuickItem *> items;
    if (!root)
        return items;
    for (QQuickItem *child : root->childItems()) {
        items.append(child);
        items.append(allItems(child));
    }
    return items;
}

QString focusStop(QQuickWindow *window) {
    const QQuickItem *item = window->activeFocusItem();
    if (!item)
        return u"<none>"_s;
    QString name = item->objectName();
    // The nearest ancestor whose name ends in a digit becomes the prefix; unnumbered ones between
    // are passed over.
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        const QString owner = p->objectName();
        if (!owner.isEmpty() && owner.back().isDigit())
            return owner + u'/' + name;
    }
    return name;
}

QStringList tabChain(QQuickWindow *window, bool backwards, int limit) {
    QStringList chain;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        const QString stop = focusStop(window);
        // The first entry is the stop after the first Tab, not where the focus was before. Stops
        // A, B, C take four presses, the last one back on A. Stops are compared by name, so
        // another item named like the first also ends the chain.
        if (!chain.isEmpty() && stop == chain.first())
            break;
        chain.append(stop);
    }
    return chain;
}

void click(QQuickItem *item, std::optional<QPointF> at) {
    const QPointF local = at.value_or(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
}

bool dropUrlsOn(QQuickItem *target, const QList<QUrl> &urls) {
    QQuickWindow *window = target->window();
    const QPoint at =
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    // The events keep a pointer to this object; sendEvent() returns only after delivery, so it
    // outlives their use.
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

TemporaryHome::TemporaryHome()
    : m_realHome(qgetenv("HOME")) {
    qputenv("HOME", m_dir.path().toUtf8());
}

TemporaryHome::~TemporaryHome() {
    // Runs before m_dir is destroyed, so HOME does not point at a removed folder.
    qputenv("HOME", m_realHome);
}

bool waitForDrawnFrame(QQuickWindow *window) {
    // The spy exists before the frame is asked for, so the swap cannot be missed. Without
    // update(), a window with nothing to redraw might draw no frame and the wait would time out.
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    return drawn.wait();
}

// Two nested items at 0.5 give 0.25. A null item gives 1, and visibility is not looked at.
qreal effectiveOpacity(const QQuickItem *item) {
    qreal opacity = 1;
    for (const QQuickItem *i = item; i; i = i->parentItem())
        opacity *= i->opacity();
    return opacity;
}

} // namespace quorvel::testing
