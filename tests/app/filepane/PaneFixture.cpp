// SPDX-License-Identifier: Apache-2.0
#include "PaneFixture.h"

#include "Thumbnail.h"
#include "session/FileTokenStore.h"

#include "QuorvelQml.h"

#include <QQmlEngine>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quorvel::testing {

namespace {

// Runs the file pane in a real window against a loopback server and lets tests drive it as a user
// would. The constructor points the service at that server, sets the canned replies and may sign
// in; show() then loads the QML and waits for the first listing. After that, lookups by objectName
// walk the pane's object tree, and clicks and keys go through the window at scene coordinates.
// Replies and service share one scramble offset, so a new reply has to be wrapped with kOffset
// too.
QString jsonString(const QString &text) {
    QString escaped = text;
    // Backslashes are doubled first; the other way round, the backslash put before a quote would
    // itself be doubled. The name a"b becomes "a\"b" with its outer quotes.
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
    return u"\""_s + escaped + u"\""_s;
}

ServiceConfig configFor(const TestServer &server) {
    ServiceConfig c;
    c.apiRoot = server.apiRoot();
    c.scrambleOffset = kOffset;
    c.shareLinkRoot = QString::fromLatin1(kShareRoot);
    return c;
}

// Walks depth first, taking an object before its children. Both the QObject children and the
// visual children are followed, so an object can be met twice; `seen` keeps it from being listed
// or entered again.
void collect(QObject *object, const QString &prefix, bool exact, QList<QObject *> &found,
             QSet<QObject *> &seen) {
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    if (exact ? object->objectName() == prefix : object->objectName().startsWith(prefix))
        found.append(object);
    for (QObject *child : object->children())
        collect(child, prefix, exact, found, seen);
    // Items created by a view or repeater may hang below their visual parent only, so the QObject
    // children alone would miss them.
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems())
            collect(child, prefix, exact, found, seen);
    }
}

} // namespace

QByteArray listingJson(const QList<Entry> &entries) {
    QStringList objects;
    for (const Entry &e : entries) {
        QString o = u"{\"filename\":%1,\"filesize\":%2,\"modified\":%3,\"shared\":%4,"
                    u"\"isfolder\":%5"_s.arg(jsonString(e.filename))
                        .arg(e.filesize)
                        .arg(e.modified)
                        .arg(e.shared ? u"true"_s : u"false"_s)
                        .arg(e.isfolder ? u"true"_s : u"false"_s);
        // The key is left out when there is no token, which keeps "no token" distinct from an
        // empty one.
        if (e.token)
            o += u",\"token\":"_s + jsonString(*e.token);
        objects.append(o + u'}');
    }
    return (u"{\"status\":true,\"data\":{\"files\":["_s + objects.join(u',') +
            u"],\"storage\":{\"used\":1,\"remaining\":2}}}"_s)
        .toUtf8();
}

// The initialisers rely on the declaration order in the class: `dir` and `server` exist before the
// store path and the API root are read from them. Destruction runs backwards, so the view goes
// before the controller, and the controller before the objects it points to.
PaneFixture::PaneFixture(const QList<Entry> &entries, bool signedIn)
    : service(configFor(server))
    , auth(std::make_unique<FileTokenStore>(dir.filePath(u"token"_s)))
    , uploads(&service) {
    controller = std::make_unique<ContentView>(&service, &auth, &uploads,
                                               new DownloadManager(&service, &saves));
    controller->setLogSink([](const QString &) {});
    setListing(entries);
    server.setRoute("/api/dirList.php",
                    Reply::envelope("{\"status\":true,\"data\":{\"structure\":{\"name\":"
                                    "\"rootDir\"}}}",
                                    kOffset));
    // Gives operations without a route of their own, such as newDir.php, a plain success.
    server.setDefaultReply(Reply::envelope("{\"status\":true,\"data\":\"done\"}", kOffset));
    // The service pointer is shared by the whole process, so two fixtures alive at once would
    // overwrite each other's.
    filepane::Thumbnail::setService(&service);
    if (signedIn)
        auth.login(u"T0K"_s);
}

// The loopback server still exists here but gets no routes, and the service talks to `config`
// instead. setListing() and requestsTo() therefore say nothing about the other service.
PaneFixture::PaneFixture(OtherService, const ServiceConfig &config, const QString &token)
    : service(config)
    , auth(std::make_unique<FileTokenStore>(dir.filePath(u"token"_s)))
    , uploads(&service) {
    controller = std::make_unique<ContentView>(&service, &auth, &uploads,
                                               new DownloadManager(&service, &saves));
    controller->setLogSink([](const QString &) {});
    filepane::Thumbnail::setService(&service);
    auth.login(token);
}

// Runs before the members are destroyed, so thumbnails are not left with a pointer to a dead
// service.
PaneFixture::~PaneFixture() {
    filepane::Thumbnail::setService(nullptr);
}

// Changes only what the server will answer; the pane shows the new entries after its next listing
// request, for example from reload().
void PaneFixture::setListing(const QList<Entry> &entries) {
    server.setRoute("/api/viewAll.php", Reply::envelope(listingJson(entries), kOffset));
}

bool PaneFixture::show(QSize size) {
    // The controls style may be chosen only once per process, before the first view loads.
    static bool styleChosen = false;
    if (!styleChosen) {
        app::prepareEngine(*view.engine());
        styleChosen = true;
    } else {
        // Import paths belong to an engine, and each fixture's view has its own, whereas the style
        // holds for the process.
        view.engine()->addImportPath(u"qrc:/"_s);
    }
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(QColor(0x1e, 0x1e, 0x20));
    // Must come before setSource(), which creates the root object with these values.
    view.setInitialProperties({{u"controller"_s, QVariant::fromValue(controller.get())},
                               {u"authManager"_s, QVariant::fromValue(&auth)},
                               {u"shareLinkRoot"_s, QString::fromLatin1(kShareRoot)}});
    view.setSource(QUrl(u"qrc:/Quorvel/FilePane/FileListView.qml"_s));
    if (view.status() != QQuickView::Ready) {
        for (const auto &error : view.errors())
            qWarning().noquote() << error.toString();
        return false;
    }
    view.resize(size);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    controller->windowShown();
    return settle();
}

bool PaneFixture::settle() {
    // A listing flips the flags back when its reply is applied; then the overlay fades out.
    QQuickItem *overlay = item(u"loadingOverlay"_s);
    // A missing overlay counts as hidden, and the wait gives up with false after 10 seconds.
    return QTest::qWaitFor(
        [&] {
            return !controller->isLoading() && !controller->isNavigating() &&
                   !(overlay && overlay->isVisible());
        },
        10000);
}

QQuickItem *PaneFixture::root() const {
    return view.rootObject();
}

QObject *PaneFixture::object(const QString &objectName) const {
    QList<QObject *> found;
    QSet<QObject *> seen;
    collect(view.contentItem(), objectName, true, found, seen);
    return found.isEmpty() ? nullptr : found.first();
}

QQuickItem *PaneFixture::item(const QString &objectName) const {
    QList<QObject *> found;
    QSet<QObject *> seen;
    collect(view.contentItem(), objectName, true, found, seen);
    // Unlike object(), passes over a match that is not an item and goes on to the next one.
    for (QObject *o : found) {
        if (auto *i = qobject_cast<QQuickItem *>(o))
            return i;
    }
    return nullptr;
}

QList<QQuickItem *> PaneFixture::items(const QString &prefix) const {
    QList<QObject *> found;
    QSet<QObject *> seen;
    collect(view.contentItem(), prefix, false, found, seen);
    QList<QQuickItem *> result;
    for (QObject *o : found) {
        if (auto *i = qobject_cast<QQuickItem *>(o); i && i->isVisible())
            result.append(i);
    }
    // Compares scene positions, since the items may have different parents. Cells at (0,100),
    // (100,0) and (0,0) come out as (0,0), (100,0), (0,100).
    std::sort(result.begin(), result.end(), [](QQuickItem *a, QQuickItem *b) {
        const QPointF pa = a->mapToScene({}), pb = b->mapToScene({});
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return result;
}

// Clicks the centre: a 200 by 40 item at scene position (10,100) is hit at (110,120). `target`
// must not be null.
void PaneFixture::click(QQuickItem *target, Qt::MouseButton button,
                        Qt::KeyboardModifiers modifiers) {
    const QPoint at =
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(&view, button, modifiers, at);
}

void PaneFixture::doubleClick(QQuickItem *target) {
    const QPoint at =
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, at);
}

void PaneFixture::type(const QString &text) {
    for (const QChar c : text)
        QTest::keyClick(&view, c.toLatin1());
}

// `endpoint` is the part after "/api/", so "newDir.php" matches "/api/newDir.php" exactly.
QList<RecordedRequest> PaneFixture::requestsTo(const QByteArray &endpoint) const {
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : server.requests()) {
        if (request.path == "/api/" + endpoint)
            found.append(request);
    }
    return found;
}

bool isReachable(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || !i->isEnabled())
            return false;
    }
    return item != nullptr;
}

namespace {

// True once the menu's items stand one below the other, as they do from the frame after the
// menu opens or changes its items; a click before that lands on the wrong item.
bool isLaidOut(QObject *menu) {
    // Starting at -1 lets a first item at y 0 pass. Items at 0, 40, 80 are laid out; items still
    // stacked at 0 fail on the second, as 0 is not below 0. An empty menu is never ready.
    const int count = menu->property("count").toInt();
    qreal lastY = -1;
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        if (!item || item->y() <= lastY)
            return false;
        lastY = item->y();
    }
    return count > 0;
}

} // namespace

// The objectName joins the view's prefix and the filename, as in "row_a.txt", so `grid` must match
// the view mode shown.
QObject *PaneFixture::openContextMenu(const QString &filename, bool grid) {
    QQuickItem *entry = item((grid ? u"cell_"_s : u"row_"_s) + filename);
    if (!entry)
        return nullptr;
    click(entry, Qt::RightButton);
    QObject *menu = object(u"fileContextMenu"_s);
    return menu && waitForMenu(menu) ? menu : nullptr;
}

bool PaneFixture::waitForMenu(QObject *menu) {
    return QTest::qWaitFor([&] { return menu->property("opened").toBool() && isLaidOut(menu); });
}

} // namespace quorvel::testing
