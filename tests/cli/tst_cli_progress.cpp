// SPDX-License-Identifier: Apache-2.0
// The progress line: figures, the time left, and a line that never wraps the terminal.
#include "cli/Progress.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quorvel::cli;

// Checks the text progressLine() builds from a label, the bytes so far, the total, the elapsed
// milliseconds and a width. It is called directly, with no process, server or terminal, so a row
// is fixed input with a known result. One test looks for figures in a line with ample room, the
// other measures the line at several widths.
class CliProgressTest : public QObject {
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void lineFitsTheWidth_data();
    void lineFitsTheWidth();
};

void CliProgressTest::figures_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    // 500 KB in 1000 ms give 500 KB/s, and the other 500 KB need one more second. Units are
    // decimal: 1 MB is 1'000'000 bytes.
    QTest::addRow("halfway") << qint64(500'000) << qint64(1'000'000) << qint64(1000)
                             << QStringList{u" 50%"_s, u"500 KB / 1 MB"_s, u"  500 KB/s"_s,
                                            u"  0:01 left"_s}
                             << QStringList{};
    // 1000 bytes per second with 3'600'000 still to come make 3600 seconds, the point where hours
    // appear.
    QTest::addRow("an hour left") << qint64(1000) << qint64(3'601'000) << qint64(1000)
                                  << QStringList{u"  1:00:00 left"_s} << QStringList{};
    // A total of -1 means unknown. Percentage, bar and time left all depend on it and must be
    // absent, while amount and rate remain.
    QTest::addRow("unknown total")
        << qint64(2'500'000) << qint64(-1) << qint64(1000) << QStringList{u"2.5 MB  2.5 MB/s"_s}
        << QStringList{u"%"_s, u"left"_s, u"["_s};
    // At the end the time field changes its meaning: 4000 ms taken, shown as 0:04 without "left".
    QTest::addRow("done shows the time taken")
        << qint64(2'000'000) << qint64(2'000'000) << qint64(4000)
        << QStringList{u"100%"_s, u"2 MB / 2 MB"_s, u"  0:04"_s} << QStringList{u"left"_s};
    // A body longer than announced must not push the bar past its end.
    QTest::addRow("more than announced") << qint64(3000) << qint64(1000) << qint64(1000)
                                         << QStringList{u"100%"_s} << QStringList{u"left"_s};
    // No bytes in no time give no rate, so there must be no estimate.
    QTest::addRow("nothing yet at once") << qint64(0) << qint64(1000) << qint64(0)
                                         << QStringList{u"  0%"_s} << QStringList{u"left"_s};
}

void CliProgressTest::figures() {
    QFETCH(qint64, bytes);
    QFETCH(qint64, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    const QString line = progressLine(u"file.bin"_s, bytes, total, elapsedMs, 100);
    QVERIFY2(line.startsWith(u"file.bin"_s), qPrintable(line));
    for (const QString &piece : expected)
        QVERIFY2(line.contains(piece), qPrintable(line + u" lacks "_s + piece));
    for (const QString &piece : absent)
        QVERIFY2(!line.contains(piece), qPrintable(line + u" has "_s + piece));
}

void CliProgressTest::lineFitsTheWidth_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("width");
    // 204 characters, more than the widest row has, so this label has to be shortened in all of
    // them.
    const QString longName = QString(200, u'n') + u".bin"_s;
    for (int width : {30, 50, 80, 200}) {
        QTest::addRow("short name, %d columns", width) << u"a.bin"_s << width;
        QTest::addRow("long name, %d columns", width) << longName << width;
    }
}

void CliProgressTest::lineFitsTheWidth() {
    QFETCH(QString, label);
    QFETCH(int, width);
    // About 494 KB/s against 9.9 GB gives more than five hours left, so the figures are long and
    // compete with the label for room.
    const QString line = progressLine(label, 1'234'567, 9'876'543'210, 2500, width);
    QVERIFY2(line.size() <= width, qPrintable(line));
    if (label.size() > width)
        QVERIFY2(line.contains(u'…'), qPrintable(line));
    // Where there is room, the figures are never what gets cut.
    if (width >= 80)
        QVERIFY2(line.contains(u"left"_s), qPrintable(line));
}

QTEST_GUILESS_MAIN(CliProgressTest)
#include "tst_cli_progress.moc"
