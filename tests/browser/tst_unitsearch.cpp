// SPDX-License-Identifier: Apache-2.0
#include "browser/UnitSearch.h"

#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

// The tests hold findUnits() to the answers of QStringView::indexOf(), which serves as the
// reference for hits, misses and odd start positions. One test takes named cases from a table; the
// other walks through every small combination of haystack size, needle length and hit position.
// Expected positions are computed on the spot, so no table column holds them.
class UnitSearchTest : public QObject {
    Q_OBJECT

private slots:
    void findsAsIndexOf_data() {
        QTest::addColumn<QString>("haystack");
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<QString>("needle");

        QTest::addRow("one unit") << u"report 12.pdf"_s << qsizetype(0) << u"1"_s;
        QTest::addRow("two units") << u"report 12.pdf"_s << qsizetype(0) << u"12"_s;
        QTest::addRow("ends agree, middle does not")
            << u"rxxxt report"_s << qsizetype(0) << u"rept"_s;
        // Starting at 1 skips the hit at 0, so the answer is 2, counted from the start of the
        // haystack and not from the start position.
        QTest::addRow("from past the first hit") << u"abab abab"_s << qsizetype(1) << u"ab"_s;
        QTest::addRow("hit at the very end")
            << u"0123456789abcdef0123"_s << qsizetype(0) << u"123"_s;
        QTest::addRow("needle is the haystack") << u"exact"_s << qsizetype(0) << u"exact"_s;
        QTest::addRow("needle longer") << u"abc"_s << qsizetype(0) << u"abcd"_s;
        QTest::addRow("no hit") << u"a long name without it"_s << qsizetype(0) << u"zz"_s;
        QTest::addRow("from at the end") << u"abc"_s << qsizetype(3) << u"c"_s;
        // A start beyond the end is allowed and finds nothing.
        QTest::addRow("from past the end") << u"abc"_s << qsizetype(7) << u"c"_s;
        // An empty needle matches where the search starts, so the answer here is 1.
        QTest::addRow("empty needle") << u"abc"_s << qsizetype(1) << QString();
        // Positions and lengths count UTF-16 units: the emoji takes two, which makes this needle
        // five units long.
        QTest::addRow("units above Latin-1")
            << u"Ελλάδα – 東京 🙂 ü"_s << qsizetype(0) << u"東京 🙂"_s;
        QTest::addRow("high byte alike, low byte not")
            << u"\u0161\u0162\u0163"_s << qsizetype(0) << u"\u0162\u0262"_s;
    }

    void findsAsIndexOf() {
        QFETCH(QString, haystack);
        QFETCH(qsizetype, from);
        QFETCH(QString, needle);
        QCOMPARE(findUnits(haystack, from, needle), QStringView(haystack).indexOf(needle, from));
    }

    // Every position of a hit against the eight-unit steps and the tail after them.
    void everyPositionAndLength() {
        // Sizes up to 40 cover zero to five full steps of eight, with every possible tail length.
        for (qsizetype size = 0; size <= 40; ++size) {
            for (qsizetype length = 1; length <= 5 && length <= size; ++length) {
                for (qsizetype at = 0; at + length <= size; ++at) {
                    QString haystack(size, u'a');
                    QString needle(length, u'b');
                    // The needle is one 'c' followed by 'b's, and the rest of the haystack is 'a',
                    // so it occurs exactly once.
                    needle[0] = u'c';
                    haystack.replace(at, length, needle);
                    // A decoy with the right first and last unit just before the hit.
                    if (length >= 3 && at >= length) {
                        // With length 3 and the hit at 5, units 2 to 4 read "cab", which only the
                        // middle unit rules out. Shorter needles have no middle, so the decoy
                        // would be a real hit.
                        haystack[at - length] = u'c';
                        haystack[at - 1] = u'b';
                    }
                    // The three starts are well before the hit (or on it), exactly on it, and one
                    // past it, where the answer must be -1.
                    for (qsizetype from : {qsizetype(0), at, at + 1}) {
                        QCOMPARE(findUnits(haystack, from, needle),
                                 QStringView(haystack).indexOf(needle, from));
                    }
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(UnitSearchTest)
#include "tst_unitsearch.moc"
