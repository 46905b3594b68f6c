// SPDX-License-Identifier: Apache-2.0
#include "AppHarness.h"
#include "DialogProbes.h"

#include "QmlSaveDialog.h"

#include "browser/ContentView.h"

#include <QDir>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// A drive with nothing in it, downloads answered with "file body".
void serveEmptyDrive(AppHarness &app) {
    app.server.setRoute(
        "/api/viewAll.php",
        Reply::envelope(J("{'status':true,'data':{'files':[]}}"), AppHarness::kOffset));
    app.server.setRoute(
        "/api/dirList.php",
        Reply::envelope(J("{'status':true,'data':{'structure':{'name':'rootDir'}}}"),
                        AppHarness::kOffset));
    app.server.setRoute("/api/download.php", Reply::raw("file body"));
}

// The dialog's box in the window: the popup's content item's parent is the popup's own item.
QRectF sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The shown button below `root` that reads `text`.
QQuickItem *buttonWithText(QQuickItem *root, const QString &text) {
    for (QQuickItem *item : allItems(root)) {
        if (item->inherits("QQuickAbstractButton") && isShown(item) &&
            item->property("text").toString() == text)
            return item;
    }
    return nullptr;
}

// The look as the user picks it, through the styles' own setting.
class Look {
public:
    explicit Look(QQmlEngine &engine) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvel.Styles\nQtObject {\n"
                          "    function choose(dark) { ColorScheme.choice = dark ? 2 : 1 }\n"
                          "}\n",
                          QUrl(u"qrc:/look-test.qml"_s));
        m_probe.reset(component.create());
        if (!m_probe)
            qWarning().noquote() << component.errorString();
    }
    bool choose(bool dark) {
        return m_probe && QMetaObject::invokeMethod(m_probe.get(), "choose", Q_ARG(QVariant, dark));
    }

private:
    std::unique_ptr<QObject> m_probe;
};

// WCAG 2 contrast ratio.
double contrast(const QColor &a, const QColor &b) {
    const auto luminance = [](const QColor &color) {
        const auto channel = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class SaveDialogTest : public QObject {
    Q_OBJECT

private slots:

    void requestsAreAnsweredInTurn() {
        app::QmlSaveDialog dialog;
        QStringList answers;
        auto record = [&](std::optional<QString> path) {
            answers.append(path.value_or(u"<cancelled>"_s));
        };
        dialog.chooseSaveLocation(u"a.txt"_s, record);
        dialog.chooseSaveLocation(u"b.txt"_s, record);
        QVERIFY(dialog.pending());
        QCOMPARE(dialog.suggestedName(), u"a.txt"_s);
        QCOMPARE(QFileInfo(dialog.suggestedFile().toLocalFile()).fileName(), u"a.txt"_s);

        dialog.accept(QUrl::fromLocalFile(u"/tmp/chosen a.txt"_s));
        QCOMPARE(dialog.suggestedName(), u"b.txt"_s);
        // Only local files can be written.
        dialog.accept(QUrl(u"https://example.com/b.txt"_s));
        QVERIFY(!dialog.pending());
        QCOMPARE(answers, (QStringList{u"/tmp/chosen a.txt"_s, u"<cancelled>"_s}));
    }

    // Qt 6.4's own dialog hands back a typed name as a URL without a scheme; such answers were
    // taken as cancelled and the download was thrown away.
    void saveDialogTakesSchemelessUrls_data() {
        QTest::addColumn<QUrl>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addRow("local file URL")
            << QUrl::fromLocalFile(u"/tmp/q/a b.txt"_s) << u"/tmp/q/a b.txt"_s;
        QTest::addRow("bare absolute path") << QUrl(u"/tmp/q/typed.txt"_s) << u"/tmp/q/typed.txt"_s;
        QTest::addRow("bare path, encoded")
            << QUrl(u"/tmp/q/r%C3%A9sum%C3%A9%201.pdf"_s) << u"/tmp/q/résumé 1.pdf"_s;
        QTest::addRow("bare name, in the dialog's folder")
            << QUrl(u"typed.txt"_s) << u"/tmp/q/sub/typed.txt"_s;
        QTest::addRow("remote URL") << QUrl(u"https://example.com/b.txt"_s) << QString();
    }

    void saveDialogTakesSchemelessUrls() {
        QFETCH(QUrl, answer);
        QFETCH(QString, expected);
        const auto path =
            app::QmlSaveDialog::localPath(answer, QUrl::fromLocalFile(u"/tmp/q/sub"_s));
        QCOMPARE(path.value_or(QString()), expected);
    }

    // Choosing a file that exists replaced it without a word.
    void saveDialogConfirmsOverwrite() {
        QTemporaryDir dir;
        const QString existing = dir.filePath(u"kept.txt"_s);
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        app::QmlSaveDialog dialog;
        QStringList answers;
        dialog.chooseSaveLocation(u"kept.txt"_s, [&](std::optional<QString> path) {
            answers.append(path.value_or(u"<cancelled>"_s));
        });
        QSignalSpy again(&dialog, &app::QmlSaveDialog::chooseAgain);

        dialog.accept(QUrl::fromLocalFile(existing));
        QVERIFY(dialog.replacing());
        QCOMPARE(dialog.replacingName(), u"kept.txt"_s);
        QVERIFY(answers.isEmpty());
        // "Cancel": the request stays open and the dialog comes back.
        dialog.confirmReplace(false);
        QVERIFY(!dialog.replacing() && dialog.pending());
        QCOMPARE(again.size(), 1);
        QVERIFY(answers.isEmpty());
        // A folder is not a file to write: choose again.
        dialog.accept(QUrl::fromLocalFile(dir.path()));
        QCOMPARE(again.size(), 2);
        QVERIFY(answers.isEmpty());

        dialog.accept(QUrl(existing));
        QVERIFY(dialog.replacing());
        dialog.confirmReplace(true);
        QCOMPARE(answers, QStringList{existing});
        QVERIFY(!dialog.pending() && !dialog.replacing());
    }

    // Several downloads ask for one folder, and a file already in it is asked about with the
    // same question as a chosen file: a folder answer is no "choose again", and the question
    // answers whoever asked.
    void folderAndReplaceRequestsTakeTheirOwnAnswers_data() {
        QTest::addColumn<bool>("replace");
        QTest::addRow("replace") << true;
        QTest::addRow("keep") << false;
    }
    void folderAndReplaceRequestsTakeTheirOwnAnswers() {
        QFETCH(bool, replace);
        QTemporaryDir dir;
        app::QmlSaveDialog dialog;
        QStringList answers;
        dialog.chooseFolder(
            [&](std::optional<QString> path) { answers.append(path.value_or(u"<cancelled>"_s)); });
        dialog.askReplace(dir.filePath(u"kept.txt"_s),
                          [&](bool yes) { answers.append(yes ? u"<replace>"_s : u"<keep>"_s); });
        QCOMPARE(dialog.kind(), u"folder"_s);
        QVERIFY(!dialog.replacing());
        QSignalSpy again(&dialog, &app::QmlSaveDialog::chooseAgain);
        dialog.accept(QUrl::fromLocalFile(dir.path()));
        QCOMPARE(again.size(), 0);
        QCOMPARE(answers, QStringList{dir.path()});

        QCOMPARE(dialog.kind(), u"replace"_s);
        QVERIFY(dialog.replacing());
        QCOMPARE(dialog.replacingName(), u"kept.txt"_s);
        // The question is not a file dialog: a stray acceptance answers nothing.
        dialog.accept(QUrl::fromLocalFile(dir.filePath(u"other.txt"_s)));
        QVERIFY(dialog.pending());
        dialog.confirmReplace(replace);
        QCOMPARE(answers.last(), replace ? u"<replace>"_s : u"<keep>"_s);
        QVERIFY(!dialog.pending() && !dialog.replacing());
        QCOMPARE(again.size(), 0);
    }

    void unansweredRequestsAreCancelledWithTheDialog() {
        QStringList answers;
        {
            app::QmlSaveDialog dialog;
            dialog.chooseSaveLocation(u"a.txt"_s, [&](std::optional<QString> path) {
                answers.append(path.value_or(u"<cancelled>"_s));
            });
        }
        QCOMPARE(answers, QStringList{u"<cancelled>"_s});
    }

    void suggestsAFolderThatExists() {
        // A home without a download folder, as on a fresh account.
        const TemporaryHome home;
        app::QmlSaveDialog dialog;
        const QString folder = dialog.folder().toLocalFile();
        QVERIFY(QDir(folder).exists());
        QCOMPARE(folder, home.path());
    }

    // A download from the main window asks the platform's save dialog, filled in with the
    // file's name, and goes where the user points it.
    void downloadGoesThroughTheFileDialog() {
        // The suggested folder is the home folder here: one of the test's own.
        const TemporaryHome home;
        AppHarness app(u"T0"_s);
        serveEmptyDrive(app);
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *view = findItem(window, u"mainView"_s);
        auto *controller = view->property("controller").value<ContentView *>();
        QObject *fileDialog = view->findChild<QObject *>(u"saveFileDialog"_s);
        QVERIFY(controller && fileDialog);
        QVERIFY(!fileDialog->property("visible").toBool());

        controller->downloadFile(u"report 2024.pdf"_s);
        QTRY_VERIFY(fileDialog->property("visible").toBool());
        QCOMPARE(fileDialog->property("selectedFile").toUrl().fileName(), u"report 2024.pdf"_s);

        // Cancelled: nothing is listed, nothing is fetched.
        QMetaObject::invokeMethod(fileDialog, "reject");
        QTRY_VERIFY(!fileDialog->property("visible").toBool());
        QCOMPARE(controller->downloadManager()->count(), 0);

        controller->downloadFile(u"report 2024.pdf"_s);
        QTRY_VERIFY(fileDialog->property("visible").toBool());
        // Accepted as it opened: the suggested name in the suggested folder.
        QMetaObject::invokeMethod(fileDialog, "accept");
        QTRY_COMPARE(controller->downloadManager()->count(), 1);
        const QString target = QDir(home.path()).filePath(u"report 2024.pdf"_s);
        QTRY_VERIFY(QFile::exists(target));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("file body"));
    }

    // Qt's own dialog drew its path bar on a plain white rectangle in either look: in the dark
    // one a white bar with the folder names in light text on it. Read off the drawn window, so
    // that whatever paints the bar counts; also after a switch of look while the dialog is open.
    void pathBarOfQtsDialogTakesTheLook_data() {
        QTest::addColumn<bool>("openedDark");
        QTest::addColumn<bool>("dark");
        QTest::addRow("dark") << true << true;
        QTest::addRow("light") << false << false;
        QTest::addRow("switched to light while open") << true << false;
        QTest::addRow("switched to dark while open") << false << true;
    }
    void pathBarOfQtsDialogTakesTheLook() {
        QFETCH(bool, openedDark);
        QFETCH(bool, dark);
        const TemporaryHome home;
        AppHarness app(u"T0"_s);
        serveEmptyDrive(app);
        Look look(app.engine);
        QVERIFY(look.choose(openedDark));
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *view = findItem(window, u"mainView"_s);
        auto *controller = view->property("controller").value<ContentView *>();
        QVERIFY(controller);
        controller->downloadFile(u"report.pdf"_s);
        QQuickItem *popup = nullptr;
        QTRY_VERIFY((popup = shownDialogContent(window, u"Save As"_s)));
        QQuickItem *bar = nullptr;
        for (QQuickItem *item : allItems(popup->parentItem())) {
            if (item->inherits("QQuickFolderBreadcrumbBar") && isShown(item))
                bar = item;
        }
        QVERIFY(bar);
        if (openedDark != dark)
            QVERIFY(look.choose(dark));

        const auto *palette = bar->property("palette").value<QObject *>();
        QVERIFY(palette);
        const auto text = palette->property("buttonText").value<QColor>();
        const auto field = palette->property("base").value<QColor>();
        const auto drawnColor = [&] {
            // The bar's right end, past the folder names, where it is now: the popup may still
            // be settling.
            const QPointF inside = bar->mapToScene(QPointF(bar->width() - 12, bar->height() / 2));
            return window->grabWindow().pixelColor((inside * window->devicePixelRatio()).toPoint());
        };
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
                   std::abs(a.blue() - b.blue()) <= 2;
        };
        // Once the popup has faded in: the field's colour.
        QTRY_VERIFY2_WITH_TIMEOUT(
            near(drawnColor(), field),
            qPrintable(u"%1, not %2"_s.arg(drawnColor().name(), field.name())), 5000);
        const QColor drawn = drawnColor();
        QVERIFY2(contrast(drawn, text) >= 4.5,
                 qPrintable(u"%1 on %2"_s.arg(text.name(), drawn.name())));
        QCOMPARE(drawn.lightnessF() < 0.5, dark);
        QMetaObject::invokeMethod(view->findChild<QObject *>(u"saveFileDialog"_s), "reject");
    }

    // Qt's own save dialog is a popup in the window that closed on any click beside it: the
    // download was cancelled without a word, and the click went on to whatever was behind.
    void saveDialogClosedOnAClickOutside_data() {
        QTest::addColumn<QString>("behind");
        QTest::newRow("on a toolbar button") << u"newFolderButton"_s;
        QTest::newRow("on the sidebar") << u"myDriveButton"_s;
    }

    void saveDialogClosedOnAClickOutside() {
        QFETCH(QString, behind);
        const TemporaryHome home;
        AppHarness app(u"T0"_s);
        serveEmptyDrive(app);
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *view = findItem(window, u"mainView"_s);
        auto *controller = view->property("controller").value<ContentView *>();
        QObject *fileDialog = view->findChild<QObject *>(u"saveFileDialog"_s);
        QQuickItem *target = findVisibleItem(window, behind);
        QVERIFY(controller && fileDialog && target);
        QTRY_VERIFY(!controller->isNavigating());

        controller->downloadFile(u"report 2024.pdf"_s);
        QTRY_VERIFY(fileDialog->property("visible").toBool());
        QQuickItem *popup = nullptr;
        QTRY_VERIFY((popup = shownDialogContent(window, u"Save As"_s)));
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QVERIFY(!sceneRect(popup->parentItem()).contains(at));

        PressCounter pressesBehind(target);
        // The click is delivered, and answered, before mouseClick returns.
        QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
        QVERIFY(fileDialog->property("visible").toBool());
        QCOMPARE(shownDialogContent(window, u"Save As"_s), popup);
        QCOMPARE(controller->downloadManager()->count(), 0);
        // Nothing behind took the click.
        QCOMPARE(pressesBehind.presses, 0);
        QVERIFY(!controller->isNavigating());

        // The dialog still answers: its own Save button saves where it suggested.
        QQuickItem *save = buttonWithText(popup->parentItem(), u"Save"_s);
        QVERIFY(save);
        click(save);
        QTRY_VERIFY(!fileDialog->property("visible").toBool());
        QTRY_COMPARE(controller->downloadManager()->count(), 1);
        const QString saved = QDir(home.path()).filePath(u"report 2024.pdf"_s);
        QTRY_VERIFY(QFile::exists(saved));
    }
};

QTEST_MAIN(SaveDialogTest)
#include "tst_savedialog.moc"
