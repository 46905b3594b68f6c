// SPDX-License-Identifier: Apache-2.0
// The rules that keep every request inside its drive, checked directly: which names and folder
// paths are accepted, how a path is resolved on disk without following links, and the command
// line options (loopback only, defaults) together with the content types of downloads.
#include "devserver/DrivePath.h"
#include "devserver/MimeTypes.h"
#include "devserver/Options.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace quorvel::devserver;
namespace fs = std::filesystem;

// The functions under test build on each other. checkName() judges one name, parseFolderPath() and
// parseEntryPath() split a text into names, and locate() resolves the parsed path below a root on
// disk. Only the locate() test touches the file system; the others work on text alone, so paths
// such as /srv/drive need not exist.
class DevServerPathsTest : public QObject {
    Q_OBJECT

private slots:
    // Names are raw bytes, because several refused rows are not valid UTF-8 and could not be held
    // in a QString unchanged.
    void names_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("plain") << QByteArray("report.pdf") << true;
        QTest::addRow("dot file") << QByteArray(".profile") << true;
        // Only the exact names "." and ".." are special. Three dots or dots within a name are
        // ordinary characters and must stay usable.
        QTest::addRow("three dots") << QByteArray("...") << true;
        QTest::addRow("dots inside") << QByteArray("a..b") << true;
        QTest::addRow("accents") << QString(u"Crème brûlée"_s).toUtf8() << true;
        QTest::addRow("form characters") << QByteArray("a&b=c+d%e f") << true;
        // The limit counts bytes, not characters: 255 pass here and 256 are refused in the last
        // row. A name with accents reaches it with fewer characters.
        QTest::addRow("255 bytes") << QByteArray(255, 'n') << true;
        QTest::addRow("empty") << QByteArray() << false;
        QTest::addRow("dot") << QByteArray(".") << false;
        QTest::addRow("dot dot") << QByteArray("..") << false;
        QTest::addRow("slash") << QByteArray("a/b") << false;
        QTest::addRow("backslash") << QByteArray("a\\b") << false;
        // The explicit length of 3 is essential. Without it the array would end at the NUL and
        // hold just "a", which is an acceptable name.
        QTest::addRow("NUL") << QByteArray("a\0b", 3) << false;
        QTest::addRow("newline") << QByteArray("a\nb") << false;
        QTest::addRow("DEL") << QByteArray("a\x7f") << false;
        // These two bytes are U+0085, a control character outside ASCII, so a check that looks
        // only for bytes below 0x20 would miss it.
        QTest::addRow("C1 control") << QByteArray("a\xc2\x85") << false;
        QTest::addRow("line separator") << QByteArray("a\xe2\x80\xa8") << false;
        QTest::addRow("invalid UTF-8") << QByteArray("a\xff") << false;
        // C0 AE is a forbidden two-byte spelling of the dot. A lenient decoder would turn this
        // name into "..", so it must fail as invalid UTF-8.
        QTest::addRow("overlong dot") << QByteArray("\xc0\xae\xc0\xae") << false;
        QTest::addRow("256 bytes") << QByteArray(256, 'n') << false;
    }
    void names() {
        QFETCH(QByteArray, name);
        QFETCH(bool, accepted);
        // The view is built from pointer and size, so a NUL inside the name reaches checkName()
        // and does not cut the text short.
        const auto checked =
            checkName(std::string_view(name.constData(), std::size_t(name.size())));
        QCOMPARE(bool(checked), accepted);
        // A refusal must come with a message. An accepted result holds no error, so error() may be
        // read only here.
        if (!accepted)
            QVERIFY(!checked.error().isEmpty());
    }

    // Refused rows carry an empty list that is never compared. Empty text stands for the root, yet
    // "/" is refused: paths are relative and have no empty parts.
    void folderPaths_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("root") << QString() << QStringList() << true;
        QTest::addRow("one") << u"Docs"_s << QStringList{u"Docs"_s} << true;
        QTest::addRow("nested") << u"Docs/2024/Q1"_s << QStringList{u"Docs"_s, u"2024"_s, u"Q1"_s}
                                << true;
        QTest::addRow("leading slash") << u"/Docs"_s << QStringList() << false;
        QTest::addRow("only a slash") << u"/"_s << QStringList() << false;
        QTest::addRow("trailing slash") << u"Docs/"_s << QStringList() << false;
        QTest::addRow("double slash") << u"Docs//x"_s << QStringList() << false;
        QTest::addRow("dot dot inside") << u"Docs/../x"_s << QStringList() << false;
        QTest::addRow("dot inside") << u"Docs/./x"_s << QStringList() << false;
        QTest::addRow("backslash climb") << u"..\\x"_s << QStringList() << false;
        // 65 one-letter parts are fine one by one, so the number of levels is the reason for the
        // refusal.
        QTest::addRow("too deep") << QStringList(65, u"d"_s).join(u'/') << QStringList() << false;
    }
    void folderPaths() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(bool, accepted);
        const auto path = parseFolderPath(text.toStdString());
        QCOMPARE(bool(path), accepted);
        // A refused path holds no value, so reading its names below would be invalid.
        if (!accepted)
            return;
        QStringList got;
        for (const std::string &name : path->names)
            got << QString::fromStdString(name);
        QCOMPARE(got, names);
        // Joining the names again must give exactly the input, so an accepted text has a single
        // spelling and can be compared or stored as it is.
        QCOMPARE(QString::fromStdString(path->text()), text);
        // The two parsers differ on the root: it is a valid folder but not an entry, so
        // parseEntryPath() must refuse the empty text and take the other accepted ones.
        QCOMPARE(bool(parseEntryPath(text.toStdString())), !text.isEmpty());
    }

    void belowRoot_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("below");
        QTest::addRow("root itself") << u"/srv/drive"_s << true;
        QTest::addRow("child") << u"/srv/drive/a"_s << true;
        QTest::addRow("grandchild") << u"/srv/drive/a/b"_s << true;
        // A plain comparison of text prefixes would accept this one, since "/srv/drive-evil/a"
        // starts with "/srv/drive". The comparison has to go by whole path components.
        QTest::addRow("sibling sharing a prefix") << u"/srv/drive-evil/a"_s << false;
        QTest::addRow("parent") << u"/srv"_s << false;
        QTest::addRow("elsewhere") << u"/etc/passwd"_s << false;
    }
    void belowRoot() {
        QFETCH(QString, path);
        QFETCH(bool, below);
        QCOMPARE(isBelowOrAt(fs::path(path.toStdString()), fs::path("/srv/drive")), below);
    }

    // Existing wants the last name to be there, Missing wants it to be free, and Either takes
    // both. In each mode the folders before it must exist and be real folders, not links.
    void locateOnDisk_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("leaf");
        QTest::addColumn<bool>("found");
        const int existing = int(Leaf::Existing), missing = int(Leaf::Missing),
                  either = int(Leaf::Either);
        QTest::addRow("file") << u"a/f"_s << existing << true;
        QTest::addRow("folder") << u"a"_s << existing << true;
        QTest::addRow("missing file") << u"a/none"_s << existing << false;
        QTest::addRow("new name") << u"a/none"_s << missing << true;
        QTest::addRow("taken name") << u"a/f"_s << missing << false;
        QTest::addRow("either, present") << u"a/f"_s << either << true;
        QTest::addRow("either, absent") << u"a/new"_s << either << true;
        QTest::addRow("in a missing folder") << u"none/x"_s << either << false;
        QTest::addRow("below a file") << u"a/f/x"_s << either << false;
        QTest::addRow("link to a folder") << u"link"_s << existing << false;
        QTest::addRow("through a link") << u"link/f"_s << existing << false;
        // The parent "link" leads to a real folder, so the name would be free there. It is refused
        // because the path passes through a link.
        QTest::addRow("new name behind a link") << u"link/new"_s << missing << false;
        // The link's target does not exist, so a check that follows links would call this name
        // free. The link itself takes the name.
        QTest::addRow("dangling link as new name") << u"dangling"_s << missing << false;
        // The fifo exists but is neither a regular file nor a folder, and that is enough to refuse
        // it.
        QTest::addRow("fifo") << u"pipe"_s << existing << false;
    }
    void locateOnDisk() {
        QFETCH(QString, path);
        QFETCH(int, leaf);
        QFETCH(bool, found);
        QTemporaryDir dir;
        const QString root = dir.path();
        QVERIFY(QDir(root).mkpath(u"a"_s));
        QFile file(root + u"/a/f"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The first argument is the target and the second the link to create. "link" leads to the
        // folder a, still inside the root, so links are refused wherever they point.
        QVERIFY(QFile::link(root + u"/a"_s, root + u"/link"_s));
        QVERIFY(QFile::link(root + u"/nowhere"_s, root + u"/dangling"_s));
        QCOMPARE(::mkfifo(QFile::encodeName(root + u"/pipe"_s).constData(), 0600), 0);

        const auto parsed = parseEntryPath(path.toStdString());
        QVERIFY(parsed);
        // The temporary folder may itself lie behind a link on some systems. With the root
        // resolved first, only links below it can matter, and the expected path further down
        // starts from the same resolved root.
        const fs::path canonicalRoot = fs::canonical(root.toStdString());
        const auto located = locate(canonicalRoot, *parsed, Leaf(leaf));
        QCOMPARE(bool(located), found);
        if (found)
            QCOMPARE(QString::fromStdString(located->string()),
                     QString::fromStdString(canonicalRoot.string()) + u'/' + path);
    }

    void contentTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        // Extensions are matched without regard to case, and only the last one counts. A leading
        // dot does not start an extension, so ".jpg" falls back to the general binary type, as do
        // names with no extension or an empty one.
        QTest::addRow("pdf") << u"a.pdf"_s << u"application/pdf"_s;
        QTest::addRow("upper case") << u"A.PNG"_s << u"image/png"_s;
        QTest::addRow("last extension counts") << u"a.tar.gz"_s << u"application/gzip"_s;
        QTest::addRow("dot file") << u".jpg"_s << u"application/octet-stream"_s;
        QTest::addRow("none") << u"Makefile"_s << u"application/octet-stream"_s;
        QTest::addRow("trailing dot") << u"a."_s << u"application/octet-stream"_s;
    }
    void contentTypes() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(QString::fromStdString(contentTypeFor(name.toStdString())), type);
    }

    // Rows differ from a valid "--root /d" in one respect each, except "no root", which leaves
    // that out. Loopback is accepted as localhost, as another 127 address and as ::1; wildcard
    // addresses, LAN addresses and other host names are refused.
    void options_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("root only") << QStringList{u"--root"_s, u"/d"_s} << true;
        QTest::addRow("localhost")
            << QStringList{u"--root"_s, u"/d"_s, u"--host"_s, u"localhost"_s} << true;
        QTest::addRow("other loopback")
            << QStringList{u"--root"_s, u"/d"_s, u"--host"_s, u"127.0.0.2"_s} << true;
        QTest::addRow("IPv6 loopback")
            << QStringList{u"--root"_s, u"/d"_s, u"--host"_s, u"::1"_s} << true;
        QTest::addRow("no root") << QStringList{u"--port"_s, u"0"_s} << false;
        QTest::addRow("any address")
            << QStringList{u"--root"_s, u"/d"_s, u"--host"_s, u"0.0.0.0"_s} << false;
        QTest::addRow("any IPv6 address")
            << QStringList{u"--root"_s, u"/d"_s, u"--host"_s, u"::"_s} << false;
        QTest::addRow("LAN address")
            << QStringList{u"--root"_s, u"/d"_s, u"--host"_s, u"192.168.1.5"_s} << false;
        QTest::addRow("host name")
            << QStringList{u"--root"_s, u"/d"_s, u"--host"_s, u"example.org"_s} << false;
        // Ports are 16-bit numbers, so 65535 is the largest and 65536 is the first value out of
        // range.
        QTest::addRow("port too big")
            << QStringList{u"--root"_s, u"/d"_s, u"--port"_s, u"65536"_s} << false;
        QTest::addRow("negative offset")
            << QStringList{u"--root"_s, u"/d"_s, u"--offset"_s, u"-1"_s} << false;
        QTest::addRow("cert without key")
            << QStringList{u"--root"_s, u"/d"_s, u"--cert"_s, u"c.pem"_s} << false;
        QTest::addRow("stray argument") << QStringList{u"--root"_s, u"/d"_s, u"extra"_s} << false;
    }
    void options() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        const auto parsed = parseServerOptions(arguments);
        QCOMPARE(bool(parsed), accepted);
    }

    // The trailing slash in the root is deliberate: it must be dropped before "-state" is added,
    // giving /srv/drives-state beside the root and not a folder inside it. The users file then
    // follows from the state folder.
    void optionDefaults() {
        const auto parsed = parseServerOptions({u"--root"_s, u"/srv/drives/"_s});
        QVERIFY(parsed);
        QCOMPARE(parsed->offset, 3);
        QCOMPARE(parsed->host, std::string("127.0.0.1"));
        QCOMPARE(parsed->state, fs::path("/srv/drives-state"));
        QCOMPARE(parsed->users, fs::path("/srv/drives-state/users"));
        // origin() takes the port as an argument, so it can name a port that the options do not
        // contain, here 8443.
        QCOMPARE(parsed->origin(8443), std::string("https://127.0.0.1:8443"));
        QCOMPARE(parsed->sessionLifetime, std::chrono::seconds(12 * 3600));
        QCOMPARE(parsed->renewGrace, std::chrono::seconds(60));
        const auto v6 =
            parseServerOptions({u"--root"_s, u"/d"_s, u"--host"_s, u"::1"_s, u"--plain-http"_s});
        // An IPv6 address needs square brackets in a URL, or its colons could not be told from the
        // one before the port. The scheme follows --plain-http.
        QCOMPARE(v6->origin(80), std::string("http://[::1]:80"));
    }
};

QTEST_GUILESS_MAIN(DevServerPathsTest)
#include "tst_devserver_paths.moc"
