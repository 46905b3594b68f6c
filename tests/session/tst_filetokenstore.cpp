// SPDX-License-Identifier: Apache-2.0
#include "session/FileTokenStore.h"

#include <QDirIterator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// Keeps the permission bits and drops the file type, so a regular file with st_mode 0100600 gives
// 0600. A failed stat gives 0, which equals none of the modes the tests expect.
mode_t modeOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A file that cannot be opened looks the same as an empty one, so the "empty" row also relies on
// readNow() to show that something was stored.
QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lets every file the process creates be world-writable, the worst umask a user can have.
class OpenUmask {
public:
    // umask() returns the value it replaces, which is kept for the destructor. The mask belongs to
    // the whole process, and the destructor restores it even when a failed QVERIFY returns early
    // from the test.
    OpenUmask()
        : m_previous(::umask(0)) {}
    ~OpenUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

class FileTokenStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    // All tests share m_root, so each needs its own name. The folders below it do not exist yet,
    // which leaves their creation to the store.
    QString freshPath(const QString &name) {
        return m_root.filePath(name + u"/quorvel/session-token"_s);
    }

private slots:
    void initTestCase() { QVERIFY(m_root.isValid()); }

    void tokenReadsBackExactly_data() {
        QTest::addColumn<QString>("token");
        QTest::addRow("plain") << u"0f3a9c1e5b7d"_s;
        QTest::addRow("empty") << u""_s;
        QTest::addRow("surrounding blanks and newline") << u"  tok en\n"_s;
        QTest::addRow("non-ASCII") << u"jeton-é-📁"_s;
        QTest::addRow("long") << QString(4096, u'x');
    }

    void tokenReadsBackExactly() {
        QFETCH(QString, token);
        // The row's tag serves as the folder name, so rows do not find each other's files.
        FileTokenStore store(freshPath(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(store.writeNow(token));
        // The file holds the bare UTF-8 text, with no added newline or header; trimming on either
        // side would break the row with blanks.
        QCOMPARE(bytesOf(store.filePath()), token.toUtf8());
        const TokenRead read = store.readNow();
        QVERIFY(read);
        QVERIFY(read->has_value());
        // The first * unwraps the result of the read, the second the optional inside it.
        QCOMPARE(**read, token);
        QVERIFY(!(*read)->isNull());
    }

    void missingFileIsNothingStoredNotAnEmptyToken() {
        FileTokenStore store(freshPath(u"missing"_s));
        const TokenRead read = store.readNow();
        QVERIFY(read);
        QVERIFY(!read->has_value());
    }

    void writeReplacesAndRemoveForgets() {
        FileTokenStore store(freshPath(u"replace"_s));
        QVERIFY(store.writeNow(u"first-token"_s));
        // Shorter than the first token on purpose: 3 bytes over 11 would leave a tail behind if
        // the old contents were overwritten in place.
        QVERIFY(store.writeNow(u"2nd"_s));
        QCOMPARE(bytesOf(store.filePath()), "2nd"_ba);
        QVERIFY(store.removeNow());
        QVERIFY(!QFile::exists(store.filePath()));
        QVERIFY(!store.readNow()->has_value());
        QVERIFY(store.removeNow()); // removing nothing is not a failure
    }

    // Under umask 0 a new file and its folder would come out world-readable unless the store
    // narrows them itself.
    void newFileAndFolderAreOwnerOnly() {
        const QString path = freshPath(u"modes"_s);
        FileTokenStore store(path);
        {
            // The inner scope puts the user's mask back before the modes are checked.
            OpenUmask open;
            QVERIFY(store.writeNow(u"secret"_s));
        }
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(QFileInfo(path).absolutePath()), mode_t(0700));
    }

    // QSaveFile carries the old file's mode over to the new one.
    void widerExistingFileIsNarrowedOnWrite() {
        const QString path = freshPath(u"widened"_s);
        FileTokenStore store(path);
        QVERIFY(store.writeNow(u"old"_s));
        // Widens the file behind the store's back, so the second write meets an existing file with
        // mode 0644.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        QVERIFY(store.writeNow(u"new"_s));
        QCOMPARE(modeOf(path), mode_t(0600));
    }

    void existingFolderIsLeftAsItIs() {
        const QString path = freshPath(u"shared-folder"_s);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // chmod ignores the umask, so the folder is exactly 0755 beforehand. The store may narrow
        // a folder it creates, but not one that was already there.
        QVERIFY(::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755) == 0);
        FileTokenStore store(path);
        QVERIFY(store.writeNow(u"secret"_s));
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(QFileInfo(path).absolutePath()), mode_t(0755));
    }

    void failuresAreReportedWithoutTheToken() {
        // A plain file where the folder should be makes every write fail.
        const QString blocker = m_root.filePath(u"blocked"_s);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path runs through a plain file, so the folder cannot be created, whatever the
        // permissions of the user running the test.
        FileTokenStore store(blocker + u"/quorvel/session-token"_s);
        const TokenWrite written = store.writeNow(u"do-not-log-me"_s);
        QVERIFY(!written);
        QCOMPARE(written.error().kind, TokenStoreError::Kind::Io);
        QVERIFY(!written.error().description.contains(u"do-not-log-me"_s));
    }

    void completionsComeFromTheEventLoopInOrder() {
        FileTokenStore store(freshPath(u"async"_s));
        QStringList order;
        store.write(u"a"_s, this, [&](TokenWrite w) { order << (w ? u"write"_s : u"fail"_s); });
        store.read(this, [&](TokenRead r) { order << u"read:"_s + r->value_or(u"-"_s); });
        store.remove(this, [&](TokenWrite w) { order << (w ? u"remove"_s : u"fail"_s); });
        store.read(this, [&](TokenRead r) { order << u"read:"_s + r->value_or(u"-"_s); });
        // No completion may run inside the call that asked for it; the event loop first runs in
        // the QTRY_COMPARE below.
        QVERIFY(order.isEmpty());
        // "read:-" is the read after the removal: it succeeds with an empty optional, for which
        // value_or gives "-".
        QTRY_COMPARE(order, (QStringList{u"write"_s, u"read:a"_s, u"remove"_s, u"read:-"_s}));
    }

    void noCompletionAfterItsContextIsGone() {
        FileTokenStore store(freshPath(u"context"_s));
        bool called = false;
        auto *context = new QObject;
        store.read(context, [&](TokenRead) { called = true; });
        // The context goes before the event loop has run, so the completion is still undelivered
        // when its receiver disappears.
        delete context;
        // Completions come in call order: once a later one has come, the dropped one is past.
        bool witnessed = false;
        store.read(this, [&](TokenRead) { witnessed = true; });
        QTRY_VERIFY(witnessed);
        QVERIFY(!called);
    }

    void defaultPathIsInTheUsersConfigFolderAndNotInSettings() {
        QTemporaryDir config;
        // Must be set before the default path is asked for; it moves the path, and the settings
        // written below, into the temporary folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const QString path = FileTokenStore::defaultFilePath();
        QCOMPARE(path, config.filePath(u"quorvel/session-token"_s));

        QSettings settings(QSettings::IniFormat, QSettings::UserScope, u"quorvel"_s, u"Quorvel"_s);
        settings.setValue(u"view/mode"_s, u"grid"_s);
        // Forces the settings onto the disk, so the search below has their file to look through.
        settings.sync();
        FileTokenStore store(path);
        QVERIFY(store.writeNow(u"needle-7c1f"_s));

        int others = 0;
        // Hidden files are included so that a copy of the token under a dot name would be found
        // too.
        QDirIterator it(config.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file == path)
                continue;
            ++others;
            QVERIFY2(!bytesOf(file).contains("needle-7c1f"), qPrintable(file));
        }
        // Without this check the loop would also pass if it had found nothing but the token file.
        QVERIFY(others > 0); // the settings file is there to be searched
        qunsetenv("XDG_CONFIG_HOME");
    }
};

QTEST_GUILESS_MAIN(FileTokenStoreTest)
#include "tst_filetokenstore.moc"
