// SPDX-License-Identifier: Apache-2.0
// The line under a running transfer: byte counts, the smoothed rate and the time left.
#include "transfers/TransferRate.h"
#include "transfers/TransferText.h"

#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

class TransferTextTest : public QObject {
    Q_OBJECT

private slots:
    // One report `elapsedMs` after the start, read the way a row reads it.
    void statusLine_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("expected");
        QTest::addRow("rate not known yet") << qint64(12'400'000) << qint64(1'020'000'000)
                                            << qint64(400) << u"12.4 MB of 1.02 GB"_s;
        QTest::addRow("seconds left, rounded up")
            << qint64(38'100'000) << qint64(1'020'000'000) << qint64(1000)
            << u"38.1 MB of 1.02 GB \u00b7 38.1 MB/s \u00b7 26 s left"_s;
        QTest::addRow("no length announced: bytes and rate only")
            << qint64(5'000'000) << qint64(-1) << qint64(2000) << u"5 MB \u00b7 2.5 MB/s"_s;
        QTest::addRow("minutes left")
            << qint64(10'000'000) << qint64(1'000'000'000) << qint64(10'000)
            << u"10 MB of 1 GB \u00b7 1 MB/s \u00b7 17 min left"_s;
        QTest::addRow("hours left") << qint64(1'000'000) << qint64(10'000'000'000) << qint64(1000)
                                    << u"1 MB of 10 GB \u00b7 1 MB/s \u00b7 2 h 47 min left"_s;
        QTest::addRow("last fraction of a second")
            << qint64(999'000) << qint64(1'000'000) << qint64(1000)
            << u"999 KB of 1 MB \u00b7 999 KB/s \u00b7 1 s left"_s;
        QTest::addRow("all sent, reply awaited: no time left")
            << qint64(5'000'000) << qint64(5'000'000) << qint64(1000)
            << u"5 MB of 5 MB \u00b7 5 MB/s"_s;
        QTest::addRow("nothing moved: no rate")
            << qint64(0) << qint64(1'000'000) << qint64(3000) << u"Zero KB of 1 MB"_s;
    }

    void statusLine() {
        QFETCH(qint64, bytes);
        QFETCH(qint64, total);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, expected);
        TransferRate rate;
        rate.sample(bytes, elapsedMs);
        const QString text =
            transferProgressText(bytes, total, rate.bytesPerSecond(), QLocale::c());
        QCOMPARE(QString(text).replace(QChar(0x00a0), u' '), expected);
        // Lines break between the pieces only: inside each, the spaces do not break.
        for (const QString &piece : text.split(u" \u00b7 "_s)) {
            for (const QString &part : piece.split(u" of "_s))
                QVERIFY2(!part.contains(u' '), qPrintable(part));
        }
    }

    // A burst or a stall moves the figure only part of the way, so it does not jump about.
    void rateIsSmoothed_data() {
        QTest::addColumn<double>("laterRate"); // bytes a second during the last 0.2 s
        QTest::addColumn<double>("atLeast");
        QTest::addColumn<double>("atMost");
        QTest::addRow("burst") << 100e6 << 10e6 << 16e6;
        QTest::addRow("stall") << 0.0 << 8e6 << 10e6;
        QTest::addRow("steady") << 10e6 << 9.99e6 << 10.01e6;
    }

    void rateIsSmoothed() {
        QFETCH(double, laterRate);
        QFETCH(double, atLeast);
        QFETCH(double, atMost);
        TransferRate rate;
        // Four seconds at 10 MB/s, reported every tenth of a second.
        qint64 bytes = 0;
        qint64 ms = 0;
        for (; ms < 4000;) {
            ms += 100;
            bytes += 1'000'000;
            rate.sample(bytes, ms);
        }
        QVERIFY(qAbs(rate.bytesPerSecond() - 10e6) < 1e3);
        for (int i = 0; i < 2; ++i) {
            ms += 100;
            bytes += qint64(laterRate / 10);
            rate.sample(bytes, ms);
        }
        QVERIFY2(rate.bytesPerSecond() >= atLeast && rate.bytesPerSecond() <= atMost,
                 qPrintable(QString::number(rate.bytesPerSecond())));
    }
};

QTEST_GUILESS_MAIN(TransferTextTest)
#include "tst_transfertext.moc"
