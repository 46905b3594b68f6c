// SPDX-License-Identifier: Apache-2.0
// The German catalogue: complete, faithful to its sources' place markers, compiled into the
// views, and chosen from the user's language at start.
#include "AppHarness.h"
#include "QuorvelQml.h"

#include "browser/ContentView.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

struct Message {
    QString context;
    QString source;
    QStringList translations; // one per plural form, or one
    bool unfinished = false;
};

QList<Message> readCatalogue(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<Message> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            messages.append({context, {}, {}, false});
        } else if (xml.name() == u"source" && !messages.isEmpty()) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == u"translation" && !messages.isEmpty()) {
            Message &m = messages.last();
            m.unfinished = xml.attributes().value(u"type"_s) == u"unfinished";
            // Either plain text or numerus forms.
            QString text;
            while (!xml.atEnd() && (xml.readNext() != QXmlStreamReader::EndElement ||
                                    xml.name() != u"translation")) {
                if (xml.isCharacters())
                    text += xml.text();
                else if (xml.isStartElement() && xml.name() == u"numerusform")
                    m.translations.append(xml.readElementText());
            }
            if (m.translations.isEmpty())
                m.translations.append(text);
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

QStringList markers(const QString &text) {
    static const QRegularExpression marker(u"%L?(\\d+|n)"_s);
    QStringList found;
    for (const auto &m : marker.globalMatch(text))
        found.append(m.captured(0).remove(u'L'));
    found.sort();
    return found;
}

} // namespace

class TranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void germanCatalogueIsComplete() {
        QString error;
        const QList<Message> messages =
            readCatalogue(QStringLiteral(QUORVEL_SOURCE_DIR "/i18n/quorvel_de.ts"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!messages.isEmpty());
        QStringList faults;
        for (const Message &m : messages) {
            const QString where = m.context + u": "_s + m.source;
            if (m.unfinished)
                faults.append(where + u" is unfinished"_s);
            for (const QString &t : m.translations) {
                if (t.trimmed().isEmpty())
                    faults.append(where + u" has an empty translation"_s);
                // A count may be spelled out in the singular; every other marker must stay.
                QStringList expected = markers(m.source);
                QStringList got = markers(t);
                if (m.translations.size() > 1) {
                    expected.removeAll(u"%n"_s);
                    got.removeAll(u"%n"_s);
                }
                if (got != expected)
                    faults.append(where + u" changes its place markers: "_s + t);
            }
            if (m.source.contains(u"%n"_s) && m.translations.size() != 2)
                faults.append(where + u" lacks German's two plural forms"_s);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }

    // LANGUAGE=de, as the test runs: the user's language picks the catalogue, and the login
    // screen reads German.
    void theUsersLanguageShowsGerman() {
        QVERIFY2(QLocale().uiLanguages().value(0).startsWith(u"de"_s),
                 "run with LANGUAGE=de (ctest sets it)");
        QVERIFY(app::loadTranslations(*QCoreApplication::instance(), QLocale()));
        QCOMPARE(QCoreApplication::translate("SearchField", "Search Files"), u"Dateien suchen"_s);
        QCOMPARE(QCoreApplication::translate("TransferRows", "Waiting"), u"Wartet"_s);
        // A class in a namespace looks its texts up under its qualified name.
        QCOMPARE(QCoreApplication::translate(ContentView::staticMetaObject.className(),
                                             "The folder tree could not be loaded"),
                 u"Der Ordnerbaum konnte nicht geladen werden"_s);

        AppHarness app;
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *label = findVisibleItem(window, u"signInLabel"_s);
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), u"Anmelden"_s);
        QCOMPARE(findVisibleItem(window, u"usernameField"_s)->property("placeholder"),
                 QVariant(u"Benutzername"_s));
    }

    void englishNeedsNoCatalogue() {
        QVERIFY(!app::loadTranslations(*QCoreApplication::instance(), QLocale(u"en_GB"_s)));
    }
};

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
