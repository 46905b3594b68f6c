// SPDX-License-Identifier: Apache-2.0
#include "model/DisplayText.h"
#include "model/MarkedText.h"

#include <QTest>

#include <ctime>
#include <optional>

using namespace quorvel;
using namespace Qt::StringLiterals;

class DisplayTextTest : public QObject {
    Q_OBJECT

private slots:
    void byteCounts_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addRow("zero") << qint64(0) << u"Zero KB"_s;
        QTest::addRow("one byte") << qint64(1) << u"1 byte"_s;
        QTest::addRow("bytes") << qint64(999) << u"999 bytes"_s;
        QTest::addRow("decimal kilobyte") << qint64(1000) << u"1 KB"_s;
        QTest::addRow("kilobytes are whole") << qint64(1500) << u"2 KB"_s;
        QTest::addRow("rounds up into megabytes") << qint64(999'600) << u"1 MB"_s;
        QTest::addRow("megabytes keep one decimal") << qint64(1'234'567) << u"1.2 MB"_s;
        QTest::addRow("no trailing zero") << qint64(2'000'000) << u"2 MB"_s;
        QTest::addRow("gigabytes keep two") << qint64(1'234'567'890) << u"1.23 GB"_s;
        QTest::addRow("terabytes") << qint64(5'500'000'000'000) << u"5.5 TB"_s;
        QTest::addRow("largest") << std::numeric_limits<qint64>::max() << u"9.22 EB"_s;
    }

    void byteCounts() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(byteCountText(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), text);
    }

    void byteCountsUseTheLocalesDigits() {
        QCOMPARE(byteCountText(1'234'567, QLocale(QLocale::German, QLocale::Germany)), u"1,2 MB"_s);
    }

    void cleanup() {
        if (m_savedTz)
            qputenv("TZ", *m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
    }

    void datesWithoutTimeOrWeekday_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QTest::addRow("en_US") << "UTC"_ba << us << u"June 15, 2024"_s;
        QTest::addRow("de_DE") << "UTC"_ba << QLocale(QLocale::German, QLocale::Germany)
                               << u"15. Juni 2024"_s;
        QTest::addRow("fr_FR") << "UTC"_ba << QLocale(QLocale::French, QLocale::France)
                               << u"15 juin 2024"_s;
        // The day is the user's own: noon UTC is already the next day at UTC+13 and UTC+14.
        QTest::addRow("UTC+13 is the next day")
            << "Pacific/Tongatapu"_ba << us << u"June 16, 2024"_s;
        QTest::addRow("UTC+14 is the next day")
            << "Pacific/Kiritimati"_ba << us << u"June 16, 2024"_s;
        QTest::addRow("UTC-7 is the same day")
            << "America/Los_Angeles"_ba << us << u"June 15, 2024"_s;
    }

    void datesWithoutTimeOrWeekday() {
        QFETCH(QByteArray, zone);
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        // The zone is pinned per row, so the machine's own zone decides nothing.
        if (!m_savedTz && qEnvironmentVariableIsSet("TZ"))
            m_savedTz = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        const qint64 noon = QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        QCOMPARE(dateOnlyText(noon, locale), text);
    }

private:
    std::optional<QByteArray> m_savedTz;

    // A marked text fills both its forms; a marker inside an argument (a file named "%2") is
    // the argument's own text, not a place for the next one; a marked argument gives each form
    // its own.
    void markedTextsFillBothForms() {
        const MarkedText text(u"The file %1 could not be read: %2"_s, u"Datei %1: %2"_s);
        const MarkedText reason(u"it is gone"_s, u"sie ist weg"_s);
        const MarkedText filled = text.arg(u"100%2.txt"_s, reason);
        QCOMPARE(filled.source, u"The file 100%2.txt could not be read: it is gone"_s);
        QCOMPARE(filled.shown, u"Datei 100%2.txt: sie ist weg"_s);
        // Without a catalogue, as in the command-line tool, both forms are as written.
        const MarkedText plain = markedText("ServiceError", "It is a folder.");
        QCOMPARE(plain.shown, plain.source);
        QCOMPARE(plain.source, u"It is a folder."_s);
    }
};

QTEST_GUILESS_MAIN(DisplayTextTest)
#include "tst_displaytext.moc"
