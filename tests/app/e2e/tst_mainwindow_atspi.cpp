// SPDX-License-Identifier: Apache-2.0
// The main window as a screen reader on the same session bus reads it over AT-SPI: the real
// application in-process, signed in against the real reference service through its login
// screen. Run by tests/support/run-with-atspi.sh, which gives the test an accessibility bus of
// its own.
#include "AppHarness.h"
#include "AppRun.h"
#include "AtspiWalk.h"
#include "DialogModality.h"

#include "browser/ContentView.h"
#include "browser/FilteredFilesModel.h"

#include <QAccessible>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "DevServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kUser = u"rhea"_s;
const QString kPassword = u"read-Aloud-9"_s;

// What a user acts on, by its AT-SPI role: each must say what it is called.
bool isControlRole(const QString &role) {
    static const QStringList roles{
        u"push button"_s, u"toggle button"_s, u"check box"_s,   u"radio button"_s,
        u"text"_s,        u"password text"_s, u"entry"_s,       u"list item"_s,
        u"tree item"_s,   u"table cell"_s,    u"slider"_s,      u"menu item"_s,
        u"page tab"_s,    u"combo box"_s,     u"spin button"_s, u"link"_s};
    return roles.contains(role);
}

// What the walk found amiss: an object without a role, a control without a name; and every
// object as "role: name".
QStringList faultsIn(const QJsonArray &nodes, QStringList *named) {
    QStringList faults;
    for (const QJsonValue &entry : nodes) {
        const QJsonObject node = entry.toObject();
        const QString role = node.value("role"_L1).toString();
        const QString name = node.value("name"_L1).toString();
        const QString where = QString::fromUtf8(QJsonDocument(node).toJson(QJsonDocument::Compact));
        if (role.isEmpty() || role == "unknown"_L1 || role == "invalid"_L1)
            faults.append(u"no role: "_s + where);
        else if (isControlRole(role) && name.trimmed().isEmpty())
            faults.append(u"no name: "_s + where);
        named->append(role + u": "_s + name);
    }
    return faults;
}

} // namespace

class MainWindowAccessibilityTest : public QObject {
    Q_OBJECT

    DevServer m_server;
    QTemporaryDir m_local;
    QTemporaryDir m_home;
    QByteArray m_realHome;
    std::unique_ptr<AppRun> m_run;
    QPointer<QQuickWindow> m_window;

    QString drivePath(const QString &path) const {
        return m_server.rootPath() + u'/' + kUser + u'/' + path;
    }
    ContentView *controller() const {
        QQuickItem *main = findVisibleItem(m_window, u"mainView"_s);
        return main ? main->property("controller").value<ContentView *>() : nullptr;
    }

private slots:
    void initTestCase() {
        // Without the bus this test would read nothing and find nothing: it must not pass.
        if (qEnvironmentVariableIsEmpty("QUORVEL_ATSPI_BUS_ADDRESS"))
            QFAIL("no AT-SPI bus: run this test through tests/support/run-with-atspi.sh");
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(),
                                  "the application never connected to the AT-SPI bus", 10000);
        // The save dialog opens on a home folder of the test's own.
        m_realHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(m_server.addUser(kUser, kPassword));
        QVERIFY(write(drivePath(u"Projects/plan.txt"_s), "the plan\n"));
        QVERIFY(write(drivePath(u"notes.txt"_s), "some notes\n"));
        QVERIFY2(m_server.start(), qPrintable(m_server.lastError()));
        auto config = configAgainst(m_server.apiRoot(), m_server.certificatePath(),
                                    m_local.filePath(u"none.conf"_s));
        QVERIFY2(config, config ? "" : qPrintable(config.error()));
        m_run = std::make_unique<AppRun>(*config, m_local.filePath(u"session-token"_s));
        m_window = openActiveWindow(*m_run);
        QVERIFY(m_window);
        signInThroughTheLoginScreen(m_window, kUser, kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(controller() && !controller()->isNavigating() &&
                                     controller()->filteredFiles()->count() == 2,
                                 10000);
    }

    // Every object has a role a screen reader knows, every control a name, and the entries
    // read as their details.
    void everyControlIsNamed_data() {
        QTest::addColumn<bool>("grid");
        QTest::addRow("list") << false;
        QTest::addRow("grid") << true;
    }

    void everyControlIsNamed() {
        QFETCH(bool, grid);
        controller()->setViewMode(grid ? ViewMode::grid : ViewMode::list);
        QTRY_VERIFY(findVisibleItem(m_window, (grid ? u"cell_"_s : u"row_"_s) + u"notes.txt"_s));

        const QJsonArray nodes = atspiWalk(QStringLiteral(QUORVEL_ATSPI_WALK));
        QVERIFY(!nodes.isEmpty());
        QStringList named;
        const QStringList faults = faultsIn(nodes, &named);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
        for (const QString &expected :
             {u"push button: Refresh"_s, u"push button: New Folder"_s, u"text: Search Files"_s,
              u"list item: Projects, folder"_s, u"push button: My Drive"_s})
            QVERIFY2(named.contains(expected),
                     qPrintable(expected + u" not among: "_s + named.join(u", "_s)));
    }

    // Qt's own save dialog, drawn in the window: its controls name themselves too.
    void saveDialogIsNamed() {
        controller()->downloadFile(u"notes.txt"_s);
        QObject *dialog =
            findItem(m_window, u"mainView"_s)->findChild<QObject *>(u"saveFileDialog"_s);
        QVERIFY(dialog);
        // Its popup is opened once the enter transition has ended, and its controls are named
        // and laid out by the next frame.
        QObject *popup = nullptr;
        QTRY_VERIFY((popup = app::DialogModality::popupOf(dialog)) &&
                    popup->property("opened").toBool());
        QVERIFY(waitForDrawnFrame(m_window));

        const QJsonArray nodes = atspiWalk(QStringLiteral(QUORVEL_ATSPI_WALK));
        QVERIFY(!nodes.isEmpty());
        QStringList named;
        const QStringList faults = faultsIn(nodes, &named);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
        for (const QString &expected : {u"push button: Save"_s, u"push button: Cancel"_s,
                                        u"text: File name"_s, u"push button: Parent Folder"_s})
            QVERIFY2(named.contains(expected),
                     qPrintable(expected + u" not among: "_s + named.join(u", "_s)));
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    void cleanupTestCase() {
        m_run.reset();
        qputenv("HOME", m_realHome);
    }
};

QTEST_MAIN(MainWindowAccessibilityTest)
#include "tst_mainwindow_atspi.moc"
