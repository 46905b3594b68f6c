// SPDX-License-Identifier: Apache-2.0
// The German catalogue: complete, faithful to its sources' place markers, compiled into the
// views, and chosen from the user's language at start.
#include "AppHarness.h"
#include "QuorvelQml.h"

#include "browser/ContentView.h"
#include "model/DisplayText.h"
#include "session/FileTokenStore.h"
#include "transfers/DownloadManager.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// One entry of the catalogue. The context is the name under which translate() looks the source
// text up, so the same source may appear under several contexts.
struct Message {
    QString context;
    QString source;
    QStringList translations; // one per plural form, or one
    // Set when the entry is marked as not yet translated, even if it already holds some text.
    bool unfinished = false;
};

// Reads the .ts file in one forward pass. `error` is written only on failure, so the caller has to
// pass it in empty; after a parse error the messages read so far are still returned.
QList<Message> readCatalogue(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<Message> messages;
    QString context;
    QXmlStreamReader xml(&file);
    // atEnd() is also true after a parse error, so broken XML ends the loop and is reported below.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The context's name stands before its messages, so it is remembered and copied into each
        // one that follows.
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            // The entry is appended first and filled in by the source and translation elements
            // that follow. Those two branches check for an empty list because they write to the
            // last entry.
            messages.append({context, {}, {}, false});
        } else if (xml.name() == u"source" && !messages.isEmpty()) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == u"translation" && !messages.isEmpty()) {
            Message &m = messages.last();
            m.unfinished = xml.attributes().value(u"type"_s) == u"unfinished";
            // Either plain text or numerus forms.
            QString text;
            // Reads up to the closing translation tag. readElementText() consumes the end tag of
            // each plural form itself, so this loop does not meet it.
            while (!xml.atEnd() && (xml.readNext() != QXmlStreamReader::EndElement ||
                                    xml.name() != u"translation")) {
                if (xml.isCharacters())
                    text += xml.text();
                else if (xml.isStartElement() && xml.name() == u"numerusform")
                    m.translations.append(xml.readElementText());
            }
            // Plain text counts only when there were no plural forms; otherwise `text` holds just
            // the white space between them. An empty translation is thus kept as one empty string,
            // which the test can report.
            if (m.translations.isEmpty())
                m.translations.append(text);
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

// Gives the place markers of a text in sorted order, so a translation may move them about. "%L2 of
// %1" gives %1 and %2: the L only asks for localised digits and is dropped. Repeated markers are
// kept, so losing one of two is noticed.
QStringList markers(const QString &text) {
    static const QRegularExpression marker(u"%L?(\\d+|n)"_s);
    QStringList found;
    for (const auto &m : marker.globalMatch(text))
        found.append(m.captured(0).remove(u'L'));
    found.sort();
    return found;
}

constexpr int kOffset = AppHarness::kOffset;

// Types into a field the way a user does: click it, then the keys.
void typeInto(QQuickItem *field, const QString &text) {
    // Keys go to the item with focus, so typing starts only once the click has given focus to the
    // field. toLatin1() limits the text to Latin-1 characters.
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    for (const QChar c : text)
        QTest::keyClick(field->window(), c.toLatin1());
}

} // namespace

// The first test reads the catalogue's source file; the others load the compiled one and check
// what it gives in lookups, in views and in error texts.
class TranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void germanCatalogueIsComplete() {
        QString error;
        // The path is fixed at build time and points into the source tree, so this checks the file
        // that translators edit.
        const QList<Message> messages =
            readCatalogue(QStringLiteral(QUORVEL_SOURCE_DIR "/i18n/quorvel_de.ts"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A file that parses but holds no messages would otherwise pass with nothing checked.
        QVERIFY(!messages.isEmpty());
        QStringList faults;
        for (const Message &m : messages) {
            // Context and source together name the entry, so that a fault can be found in the
            // catalogue.
            const QString where = m.context + u": "_s + m.source;
            if (m.unfinished)
                faults.append(where + u" is unfinished"_s);
            for (const QString &t : m.translations) {
                if (t.trimmed().isEmpty())
                    faults.append(where + u" has an empty translation"_s);
                // A count may be spelled out in the singular; every other marker must stay.
                QStringList expected = markers(m.source);
                QStringList got = markers(t);
                // With plural forms %n is left out on both sides: "%n files" may become "Eine
                // Datei" and "%n Dateien". Numbered markers are still compared.
                if (m.translations.size() > 1) {
                    expected.removeAll(u"%n"_s);
                    got.removeAll(u"%n"_s);
                }
                if (got != expected)
                    faults.append(where + u" changes its place markers: "_s + t);
            }
            // German has a singular and a plural, so a counted text needs exactly two forms.
            if (m.source.contains(u"%n"_s) && m.translations.size() != 2)
                faults.append(where + u" lacks German's two plural forms"_s);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }

    // LANGUAGE=de, as the test runs: the user's language picks the catalogue, and the login
    // screen reads German.
    void theUsersLanguageShowsGerman() {
        // Fails with a hint when the environment is not set up, before the lookups fail in a way
        // that is harder to read.
        QVERIFY2(QLocale().uiLanguages().value(0).startsWith(u"de"_s),
                 "run with LANGUAGE=de (ctest sets it)");
        QVERIFY(app::loadTranslations(*QCoreApplication::instance(), QLocale()));
        // translate() gives back the English source when it finds nothing, so comparing with
        // German text proves that the entry was found.
        QCOMPARE(QCoreApplication::translate("SearchField", "Search Files"), u"Dateien suchen"_s);
        QCOMPARE(QCoreApplication::translate("TransferRows", "Waiting"), u"Wartet"_s);
        // A class in a namespace looks its texts up under its qualified name.
        QCOMPARE(QCoreApplication::translate(ContentView::staticMetaObject.className(),
                                             "The folder tree could not be loaded"),
                 u"Der Ordnerbaum konnte nicht geladen werden"_s);

        // The window is opened after the catalogue is loaded, because qsTr() looks a text up when
        // its binding is evaluated.
        AppHarness app;
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *label = findVisibleItem(window, u"signInLabel"_s);
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), u"Anmelden"_s);
        QCOMPARE(findVisibleItem(window, u"usernameField"_s)->property("placeholder"),
                 QVariant(u"Benutzername"_s));
    }

    // The core's own texts come through the catalogue too: the file list's byte counts.
    void byteCountsReadGerman() {
        // Each test loads the catalogue itself, so it can also be run alone.
        QVERIFY(app::loadTranslations(*QCoreApplication::instance(), QLocale()));
        // The locale is passed in to get German number formatting, the decimal comma in "1,5 MB",
        // whatever the default locale is. The words come from the catalogue loaded above.
        const QLocale german(u"de_DE"_s);
        QCOMPARE(byteCountText(0, german), u"Null KB"_s);
        QCOMPARE(byteCountText(1, german), u"1 Byte"_s);
        QCOMPARE(byteCountText(1'500'000, german), u"1,5 MB"_s);

        // With a token the window comes up with the file list; the login tests pass none and get
        // the sign-in form.
        AppHarness app(u"T0"_s);
        app.server.setRoute(
            "/api/viewAll.php",
            Reply::envelope(
                J("{'status':true,'data':{'files':[{'filename':'empty.txt','filesize':0,"
                  "'modified':1,'shared':false,'isfolder':false},{'filename':'note.txt',"
                  "'filesize':245,'modified':1,'shared':false,'isfolder':false}]}}"),
                kOffset));
        app.server.setRoute(
            "/api/dirList.php",
            Reply::envelope(J("{'status':true,'data':{'structure':{'name':'rootDir'}}}"), kOffset));
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *empty = nullptr;
        // The row exists only once the reply has been handled, so the lookup is repeated and its
        // result kept for the next check. The second row comes from the same reply and needs no
        // wait of its own.
        QTRY_VERIFY((empty = findVisibleItem(window, u"row_empty.txt"_s)));
        QCOMPARE(findItem(empty, u"rowDetail"_s)->property("text").toString(), u"Null KB"_s);
        QCOMPARE(findItem(findVisibleItem(window, u"row_note.txt"_s), u"rowDetail"_s)
                     ->property("text")
                     .toString(),
                 u"245 Byte"_s);
    }

    void loginErrorsReadGerman_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        // Neither reply carries a message from the service, so the text shown has to be the
        // client's own: one for a refusal, one for a success that brings no token.
        QTest::addRow("refused without a message")
            << Reply::envelope(J("{'status':false}"), kOffset) << u"Anmeldung fehlgeschlagen"_s;
        QTest::addRow("accepted without a token")
            << Reply::envelope(J("{'status':true,'data':{}}"), kOffset) << u"Kein Token gefunden"_s;
    }

    void loginErrorsReadGerman() {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        QVERIFY(app::loadTranslations(*QCoreApplication::instance(), QLocale()));
        AppHarness app;
        // Set before the window opens, so the scripted reply is in place when the sign-in button
        // is pressed.
        app.server.setRoute("/api/checkValid.php", reply);
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        typeInto(findItem(window, u"usernameField"_s), u"ann"_s);
        typeInto(findItem(window, u"passwordField"_s), u"secret"_s);
        click(findItem(window, u"signInButton"_s));
        // The error item can be found while it is hidden, so the wait is for it to be shown and
        // not for it to exist.
        QTRY_VERIFY(isShown(findItem(window, u"errorText"_s)));
        QCOMPARE(findItem(window, u"errorText"_s)->property("text").toString(), message);
    }

    // A service error of the client's own reads German where the user sees it, and stays as
    // written in the log line on standard output.
    void serviceErrorsReadGermanButTheLogStaysEnglish() {
        QVERIFY(app::loadTranslations(*QCoreApplication::instance(), QLocale()));
        // Put together by hand instead of using AppHarness, because the size limit has to be in
        // the configuration before the service is built from it.
        QTemporaryDir dir;
        TestServer server;
        ServiceConfig config = AppHarness::configFor(server);
        // A limit of 1 MiB against a reply of 2 MiB below, so the client itself refuses the reply
        // and makes up the error text.
        config.maxReplySize = 1024 * 1024;
        APIService service(config);
        AuthManager auth(std::make_unique<FileTokenStore>(dir.filePath(u"token"_s)));
        UploadManager uploads(&service);
        ContentView view(&service, &auth, &uploads, new DownloadManager(&service, nullptr));
        QStringList log;
        view.setLogSink([&log](const QString &line) { log.append(line); });
        server.setRoute("/api/viewAll.php", Reply::raw(QByteArray(2 * 1024 * 1024, 'x')));
        // The folder tree's request never gets an answer, so it cannot add a message or a log line
        // of its own.
        server.setRoute("/api/dirList.php", Reply::hang());
        // Signs in before the fetch, so that the request is made with a token.
        auth.login(u"T0K"_s);

        view.fetchFiles(QString());
        QTRY_VERIFY(!view.message().isEmpty());
        QCOMPARE(view.message(),
                 u"„Meine Ablage“ konnte nicht aufgelistet werden: Die Antwort des Dienstes ist "
                 "größer als die erlaubten 1 MB."_s);
        // The whole list is compared, so a second line or a German one would fail. The log holds
        // the bare error, without the folder's name that the user's message puts in front.
        QTRY_COMPARE(log, QStringList{u"The service's reply is larger than the 1 MB allowed."_s});
    }

    void englishNeedsNoCatalogue() {
        // The source texts are English already, so false here means that nothing was loaded and is
        // not an error.
        QVERIFY(!app::loadTranslations(*QCoreApplication::instance(), QLocale(u"en_GB"_s)));
    }
};

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
