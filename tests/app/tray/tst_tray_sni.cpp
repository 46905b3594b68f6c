// SPDX-License-Identifier: Apache-2.0
// The tray item as a StatusNotifierItem host sees it (KDE Plasma, GNOME with the AppIndicator
// extension): the real application, signed in against the real service, on a private session
// bus with a StatusNotifierWatcher (with-sni-host.sh). The test talks to the item over D-Bus as
// such a host does: reads its menu, activates it and quits through the menu.
#include "DevServer.h"
#include "DriveClient.h"
#include "session/FileTokenStore.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

const QString kWatcher = u"org.kde.StatusNotifierWatcher"_s;
const QString kItemInterface = u"org.kde.StatusNotifierItem"_s;
const QString kMenuInterface = u"com.canonical.dbusmenu"_s;

struct MenuEntry {
    int id = 0;
    QVariantMap properties;
    QString label() const { return properties.value(u"label"_s).toString(); }
    bool isSeparator() const { return properties.value(u"type"_s) == u"separator"_s; }
    bool isEnabled() const { return properties.value(u"enabled"_s, true).toBool(); }
};

// One node of a dbusmenu layout, (ia{sv}av), and below it its children, in order.
void readLayout(const QDBusArgument &node, QList<MenuEntry> &entries, bool isRoot) {
    MenuEntry entry;
    node.beginStructure();
    node >> entry.id >> entry.properties;
    if (!isRoot)
        entries.append(entry);
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        readLayout(qvariant_cast<QDBusArgument>(child.variant()), entries, false);
    }
    node.endArray();
    node.endStructure();
}

// A window of this size and position that the X server shows, by xwininfo.
bool viewableWindowAt(const QRect &geometry) {
    QProcess tree;
    tree.start(u"xwininfo"_s, {u"-root"_s, u"-tree"_s});
    if (!tree.waitForFinished(5000))
        return false;
    static const QRegularExpression line(
        uR"(^\s*(0x[0-9a-f]+) .* (\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)"_s);
    for (const QString &text : QString::fromLocal8Bit(tree.readAllStandardOutput()).split(u'\n')) {
        const auto match = line.match(text);
        if (!match.hasMatch())
            continue;
        const QRect window(match.captured(4).toInt(), match.captured(5).toInt(),
                           match.captured(2).toInt(), match.captured(3).toInt());
        if (window != geometry)
            continue;
        QProcess one;
        one.start(u"xwininfo"_s, {u"-id"_s, match.captured(1)});
        if (one.waitForFinished(5000) && one.readAllStandardOutput().contains("IsViewable"))
            return true;
    }
    return false;
}

} // namespace

class TestTraySni : public QObject {
    Q_OBJECT

    DevServer m_server;
    QTemporaryDir m_home;
    QProcess m_app;
    QString m_service;
    QString m_path;

    QDBusConnection bus() const { return QDBusConnection::sessionBus(); }

    QStringList registeredItems() const {
        QDBusInterface watcher(kWatcher, u"/StatusNotifierWatcher"_s, kWatcher, bus());
        return watcher.property("RegisteredStatusNotifierItems").toStringList();
    }

    QVariant itemProperty(const char *name) const {
        QDBusInterface item(m_service, m_path, kItemInterface, bus());
        return item.property(name);
    }

    QString menuPath() const { return qvariant_cast<QDBusObjectPath>(itemProperty("Menu")).path(); }

    QList<MenuEntry> menu() const {
        QDBusInterface menu(m_service, menuPath(), kMenuInterface, bus());
        const QDBusMessage reply = menu.call(u"GetLayout"_s, 0, -1, QStringList());
        QList<MenuEntry> entries;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return entries;
        readLayout(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), entries, true);
        return entries;
    }

    // The menu's entries as a host draws them: separators apart, in order.
    QList<MenuEntry> commands() const {
        QList<MenuEntry> shown;
        for (const MenuEntry &entry : menu()) {
            if (!entry.isSeparator() && entry.properties.value(u"visible"_s, true).toBool())
                shown.append(entry);
        }
        return shown;
    }

    QStringList labels() const {
        QStringList list;
        for (const MenuEntry &entry : commands())
            list.append(entry.label());
        return list;
    }

private slots:
    void initTestCase() {
        if (!bus().isConnected() || !bus().interface()->isServiceRegistered(kWatcher))
            QSKIP("No StatusNotifierWatcher on the session bus: run through with-sni-host.sh");
        QVERIFY(m_server.addUser(u"sni"_s, u"sni-password"_s));
        QVERIFY2(m_server.start(), qPrintable(m_server.lastError()));
        DriveClient client(m_server.apiRoot(), m_server.certificatePath());
        const QString token = client.login(u"sni"_s, u"sni-password"_s);
        QVERIFY(!token.isEmpty());
        // Signed in from the start, as after an earlier run: the tray item comes at once.
        const QString config = m_home.filePath(u"config"_s);
        QVERIFY(FileTokenStore(config + u"/quorvel/session-token"_s).writeNow(token).hasValue());

        // The application icon's monochrome variant installed in hicolor, as the package does.
        const QString icons = m_home.filePath(u"share/icons/hicolor"_s);
        QVERIFY(QDir().mkpath(icons + u"/symbolic/apps"_s));
        QVERIFY(QFile::copy(QStringLiteral(QUORVEL_SYMBOLIC_ICON),
                            icons + u"/symbolic/apps/io.quorvel.Quorvel-symbolic.svg"_s));
        QFile index(icons + u"/index.theme"_s);
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n"
                    "[symbolic/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        index.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_DATA_DIRS"_s, m_home.filePath(u"share"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, config);
        environment.insert(u"QUORVEL_TOKEN_STORE"_s, u"file"_s);
        environment.insert(u"QUORVEL_INSTANCE_SOCKET"_s, m_home.filePath(u"instance"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(QString::fromUtf8(QUORVEL_APP_BINARY),
                    {u"--api-root"_s, m_server.apiRoot().toString(), u"--ca-certificates"_s,
                     m_server.certificatePath()});
        QVERIFY(m_app.waitForStarted(10000));
    }

    void registersWithTheWatcher() {
        QTRY_COMPARE_WITH_TIMEOUT(registeredItems().size(), 1, 20000);
        const QString entry = registeredItems().first();
        const qsizetype slash = entry.indexOf(u'/');
        m_service = entry.left(slash);
        m_path = entry.mid(slash);
        QDBusReply<uint> pid = bus().interface()->servicePid(m_service);
        QCOMPARE(qint64(pid.value()), m_app.processId());
        QCOMPARE(itemProperty("Title").toString(), u"Quorvel"_s);
        // By name, so that the host draws the symbolic icon in its panel's text colour.
        QCOMPARE(itemProperty("IconName").toString(), u"io.quorvel.Quorvel-symbolic"_s);
    }

    void menuHoldsOpenStorageAndQuit() {
        QVERIFY(!m_service.isEmpty());
        // Without a menu Qt exports this path, and hosts that open the menu on a click show
        // the item as dead.
        QVERIFY(menuPath() != u"/NO_DBUSMENU"_s);
        // The storage line follows the first listing.
        QTRY_VERIFY_WITH_TIMEOUT(labels().value(1).startsWith(u"Storage: "_s), 20000);
        const QStringList shown = labels();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0), u"Open Quorvel"_s);
        QCOMPARE(shown.at(2), u"Quit"_s);
        // A line of information, not a command.
        QVERIFY(commands().at(0).isEnabled());
        QVERIFY(!commands().at(1).isEnabled());
        QVERIFY(commands().at(2).isEnabled());
    }

    void activateOpensThePanelUnderThePointer() {
        QVERIFY(!m_service.isEmpty());
        const QPoint pointer(600, 300);
        QCursor::setPos(pointer);
        QTRY_COMPARE(QCursor::pos(), pointer);
        QDBusInterface item(m_service, m_path, kItemInterface, bus());
        const QDBusMessage reply = item.call(u"Activate"_s, pointer.x(), pointer.y());
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // Centred under the pointer, just below it: the panel is 280 by 380.
        const QRect expected(pointer.x() - 139, pointer.y() + 1, 280, 380);
        const bool shown = QTest::qWaitFor([&] { return viewableWindowAt(expected); }, 30000);
        QVERIFY2(shown, "no panel of 280 by 380 under the pointer");
    }

    void quitFromTheMenuEndsTheProcess() {
        QVERIFY(!m_service.isEmpty());
        const QList<MenuEntry> shown = commands();
        QVERIFY(!shown.isEmpty() && shown.last().label() == u"Quit"_s);
        QDBusInterface menu(m_service, menuPath(), kMenuInterface, bus());
        menu.call(u"Event"_s, shown.last().id, u"clicked"_s,
                  QVariant::fromValue(QDBusVariant(QVariant(0))), 0u);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.state(), QProcess::NotRunning, 10000);
        QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(registeredItems().isEmpty(), 5000);
    }

    void cleanupTestCase() {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
    }
};

QTEST_MAIN(TestTraySni)
#include "tst_tray_sni.moc"
