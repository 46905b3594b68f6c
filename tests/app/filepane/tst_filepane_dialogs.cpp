// SPDX-License-Identifier: Apache-2.0
#include "DialogProbes.h"
#include "PaneFixture.h"
#include "PaneState.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

const QList<Entry> kEntries = {{u"a.txt"_s}, {u"b.txt"_s}};

// Opens a dialog from its toolbar button and waits until its field has the keyboard.
bool openFromToolbar(PaneFixture &f, const QString &button, const QString &dialog) {
    f.click(f.item(button));
    QObject *d = f.object(dialog);
    return d && QTest::qWaitFor([&] {
               return d->property("opened").toBool() &&
                      f.item(dialog + u"Field"_s)->hasActiveFocus();
           });
}

bool isOpen(PaneFixture &f, const QString &dialog) {
    return f.object(dialog)->property("visible").toBool();
}

QString fieldText(PaneFixture &f, const QString &dialog) {
    return f.item(dialog + u"Field"_s)->property("text").toString();
}

bool openRenameFor(PaneFixture &f, const QString &filename) {
    if (!f.openContextMenu(filename))
        return false;
    f.click(f.item(u"menuRename"_s));
    return QTest::qWaitFor(
        [&] { return f.object(u"renameDialog"_s)->property("opened").toBool(); });
}

// The item of the popup Qt draws a file dialog with in `window`: its content's parent.
QQuickItem *dialogPopupItem(QQuickWindow *window, const QString &title) {
    QQuickItem *content = shownDialogContent(window, title);
    return content ? content->parentItem() : nullptr;
}

} // namespace

// The pane's three dialogs and the upload picker, driven as a user would.
class FilePaneDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void newFolder_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("sentDir"); // empty: nothing sent

        QTest::addRow("create") << u"Photos"_s << true << u"X/Photos"_s;
        QTest::addRow("cancel") << u"Photos"_s << false << QString();
        // Nothing is validated here: the controller and the service decide.
        QTest::addRow("create with an empty name") << QString() << true << u"X/"_s;
    }

    void newFolder() {
        QFETCH(QString, typed);
        QFETCH(bool, create);
        QFETCH(QString, sentDir);

        PaneFixture f(kEntries);
        f.controller->setCurrentDir(u"X"_s);
        QVERIFY(f.show());
        QVERIFY(openFromToolbar(f, u"newFolderButton"_s, u"newFolderDialog"_s));
        f.type(typed);
        QCOMPARE(f.root()->property("paneState").value<QObject *>()->property("newFolderName"),
                 QVariant(typed));
        f.server.takeRequests();
        f.click(f.item(create ? u"newFolderDialogAccept"_s : u"newFolderDialogCancel"_s));
        QTRY_VERIFY(!isOpen(f, u"newFolderDialog"_s));
        // A loaded machine may take a while to deliver the request; a cancel must send none.
        if (create)
            QTRY_COMPARE(f.requestsTo("newDir.php").size(), 1);
        else
            QTest::qWait(100);
        const auto sent = f.requestsTo("newDir.php");
        QCOMPARE(sent.size(), create ? 1 : 0);
        if (create)
            QCOMPARE(sent.first().formFields().value(u"dir"_s), sentDir);

        // Either way the field is empty the next time; the toolbar answers again once the
        // reload that follows a created folder is done.
        QTRY_VERIFY(!f.controller->isNavigating());
        QVERIFY(openFromToolbar(f, u"newFolderButton"_s, u"newFolderDialog"_s));
        QCOMPARE(fieldText(f, u"newFolderDialog"_s), QString());
    }

    void newFolderFromKeyboard() {
        PaneFixture f(kEntries);
        QVERIFY(f.show());
        QVERIFY(openFromToolbar(f, u"newFolderButton"_s, u"newFolderDialog"_s));
        f.type(u"Drafts"_s);
        f.server.takeRequests();
        QTest::keyClick(&f.view, Qt::Key_Return);
        QTRY_COMPARE(f.requestsTo("newDir.php").size(), 1);
        QCOMPARE(f.requestsTo("newDir.php").first().formFields().value(u"dir"_s), u"Drafts"_s);
        QVERIFY(!isOpen(f, u"newFolderDialog"_s));
    }

    void renameOpensOnTheEntryChosen() {
        PaneFixture f(kEntries);
        f.controller->setCurrentDir(u"X"_s);
        QVERIFY(f.show());

        QVERIFY(openRenameFor(f, u"a.txt"_s));
        QCOMPARE(fieldText(f, u"renameDialog"_s), u"a.txt"_s);
        f.type(u"-draft"_s);
        f.server.takeRequests();
        f.click(f.item(u"renameDialogCancel"_s));
        QTRY_VERIFY(!isOpen(f, u"renameDialog"_s));
        // A rename wrongly sent on "Cancel" would arrive within this spell.
        QTest::qWait(100);
        QCOMPARE(f.requestsTo("rename.php").size(), 0);

        QVERIFY(openRenameFor(f, u"b.txt"_s));
        QCOMPARE(fieldText(f, u"renameDialog"_s), u"b.txt"_s);
        QTest::keyClick(&f.view, Qt::Key_A, Qt::ControlModifier);
        f.type(u"c.txt"_s);
        f.click(f.item(u"renameDialogAccept"_s));
        QTRY_COMPARE(f.requestsTo("rename.php").size(), 1);
        QCOMPARE(f.requestsTo("rename.php").first().formFields(),
                 (Fields{{u"token"_s, u"T0K"_s},
                         {u"original"_s, u"X/b.txt"_s},
                         {u"rename"_s, u"X/c.txt"_s}}));
    }

    void downloadFromLink_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("token"); // expected when `download`

        QTest::addRow("share link") << u"https://drive.test/s/Ab+c="_s << true << u"Ab+c="_s;
        QTest::addRow("bare token") << u"Xy_9"_s << true << u"Xy_9"_s;
        QTest::addRow("ends with a slash starts nothing")
            << u"https://drive.test/s/"_s << false << QString();
        QTest::addRow("nothing pasted") << QString() << false << QString();
        QTest::addRow("cancel starts nothing")
            << u"https://drive.test/s/Tok"_s << false << QString();
    }

    void downloadFromLink() {
        QFETCH(QString, pasted);
        QFETCH(bool, download);
        QFETCH(QString, token);
        const bool cancel = QByteArray(QTest::currentDataTag()).startsWith("cancel");

        PaneFixture f(kEntries);
        QVERIFY(f.show());
        QVERIFY(openFromToolbar(f, u"downloadLinkButton"_s, u"downloadLinkDialog"_s));
        f.type(pasted);
        f.server.takeRequests();
        f.click(f.item(cancel ? u"downloadLinkDialogCancel"_s : u"downloadLinkDialogAccept"_s));
        QTRY_VERIFY(!isOpen(f, u"downloadLinkDialog"_s));

        if (download) {
            QTRY_COMPARE(f.requestsTo("shareFile.php").size(), 1);
            QCOMPARE(f.requestsTo("shareFile.php")
                         .first()
                         .query.queryItemValue(u"token"_s, QUrl::FullyDecoded),
                     token);
            QTRY_COMPARE(f.saves.offered.size(), 1);
        } else {
            // A download wrongly started would reach the server within this spell.
            QTest::qWait(150);
            QCOMPARE(f.server.requests().size(), 0);
            QVERIFY(f.saves.offered.isEmpty());
        }
        QVERIFY(openFromToolbar(f, u"downloadLinkButton"_s, u"downloadLinkDialog"_s));
        QCOMPARE(fieldText(f, u"downloadLinkDialog"_s), QString());
    }

    void dialogsStayUsableWhileNavigating() {
        PaneFixture f(kEntries);
        QVERIFY(f.show());
        QVERIFY(openFromToolbar(f, u"newFolderButton"_s, u"newFolderDialog"_s));
        f.server.setRoute("/api/viewAll.php",
                          Reply::envelope(listingJson(kEntries), kOffset).withDelay(1500));
        f.controller->reload();
        QTRY_VERIFY(f.controller->isNavigating());
        f.type(u"Late"_s);
        f.click(f.item(u"newFolderDialogAccept"_s));
        QTRY_COMPARE(f.requestsTo("newDir.php").size(), 1);
    }

    void uploadPickerTakesSeveralFilesInOrder() {
        // The picker's folder is kept in the per-user settings; these are the test's own.
        QStandardPaths::setTestModeEnabled(true);
        QSettings().remove(QLatin1String(filepane::PaneState::kPickerFolderKey));
        PaneFixture f(kEntries);
        QVERIFY(f.show());
        QObject *picker = f.object(u"uploadPicker"_s);
        QObject *pstate = f.object(u"paneState"_s);
        QVERIFY(picker && pstate);
        // The toolbar ignores clicks while a folder is loading.
        QTRY_VERIFY(!f.controller->isNavigating());
        f.click(f.item(u"uploadButton"_s));
        QTRY_VERIFY(picker->property("visible").toBool());
        QCOMPARE(picker->property("fileMode").toInt(), 1); // FileDialog.OpenFiles
        // The first time it opens in the home folder.
        QCOMPARE(picker->property("currentFolder").toUrl(), QUrl::fromLocalFile(QDir::homePath()));

        QDir().mkpath(f.dir.filePath(u"picks"_s));
        QList<QUrl> picked;
        // Names the folder does not hold, so that nothing is asked before they go.
        for (const QString &name : {u"e.txt"_s, u"c.txt"_s, u"d.txt"_s}) {
            QFile file(f.dir.filePath(u"picks/"_s + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
            picked.append(QUrl::fromLocalFile(file.fileName()));
        }
        f.server.takeRequests();
        // The non-native picker cannot be steered to files from here; what it hands over on
        // acceptance is its selection, in the dialog's order.
        QMetaObject::invokeMethod(picker, "reject");
        QTRY_VERIFY(!picker->property("visible").toBool());
        QMetaObject::invokeMethod(pstate, "uploadPickedFiles", Q_ARG(QList<QUrl>, picked));
        QTRY_COMPARE(f.requestsTo("upload.php").size(), 3);
        QCOMPARE(f.uploads.uploads().size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.uploads.uploads().at(i).filename, picked.at(i).fileName());

        // From then on it opens where the last files came from, in this run and the next.
        const QUrl folder = QUrl::fromLocalFile(f.dir.filePath(u"picks"_s));
        QTRY_COMPARE(picker->property("currentFolder").toUrl(), folder);
        QCOMPARE(filepane::PaneState().pickerFolder(), folder);

        // Reopening works after the picker closed itself, once the upload's reload is done.
        QTRY_VERIFY(!f.controller->isNavigating());
        f.click(f.item(u"uploadButton"_s));
        QTRY_VERIFY(picker->property("visible").toBool());
        QMetaObject::invokeMethod(picker, "reject");
        QTRY_VERIFY(!picker->property("visible").toBool());
        // An upload wrongly started by the rejected picker would arrive within this spell.
        QTest::qWait(100);
        QCOMPARE(f.requestsTo("upload.php").size(), 3);
        QSettings().remove(QLatin1String(filepane::PaneState::kPickerFolderKey));
    }

    // Qt's own picker is a popup in the window that closed on any click beside it, and the
    // click went on to the pane behind.
    void uploadPickerClosedOnAClickOutside_data() {
        QTest::addColumn<QString>("behind");
        QTest::newRow("on a toolbar button") << u"newFolderButton"_s;
        QTest::newRow("on the path bar") << u"homeButton"_s;
    }

    void uploadPickerClosedOnAClickOutside() {
        QFETCH(QString, behind);
        PaneFixture f(kEntries);
        QVERIFY(f.show());
        QObject *picker = f.object(u"uploadPicker"_s);
        QQuickItem *target = f.item(behind);
        QVERIFY(picker && target);
        QTRY_VERIFY(!f.controller->isNavigating());
        f.click(f.item(u"uploadButton"_s));
        QTRY_VERIFY(picker->property("visible").toBool());
        QQuickItem *popup = nullptr;
        QTRY_VERIFY((popup = dialogPopupItem(&f.view, u"Upload File"_s)));
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QVERIFY(!popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height())).contains(at));
        f.server.takeRequests();

        PressCounter pressesBehind(target);
        // The click is delivered, and answered, before mouseClick returns.
        QTest::mouseClick(&f.view, Qt::LeftButton, {}, at.toPoint());
        QVERIFY(picker->property("visible").toBool());
        QCOMPARE(dialogPopupItem(&f.view, u"Upload File"_s), popup);
        QCOMPARE(pressesBehind.presses, 0);
        QVERIFY(!isOpen(f, u"newFolderDialog"_s));
        QVERIFY(!f.controller->isNavigating());

        // Escape still cancels it, and nothing was sent.
        QTest::keyClick(&f.view, Qt::Key_Escape);
        QTRY_VERIFY(!picker->property("visible").toBool());
        QVERIFY(f.requestsTo("upload.php").isEmpty());
        // And it opens again.
        f.click(f.item(u"uploadButton"_s));
        QTRY_VERIFY(picker->property("visible").toBool());
    }
};

QTEST_MAIN(FilePaneDialogsTest)
#include "tst_filepane_dialogs.moc"
