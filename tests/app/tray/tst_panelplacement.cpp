// SPDX-License-Identifier: Apache-2.0
// Where the tray panel opens relative to the icon the tray host reports.
#include "PanelPlacement.h"

#include <QTest>

using namespace quorvel::tray;

// Plain rectangle arithmetic: Qt Test runs each slot once per row of its _data table, and the slot
// compares panelPosition with the expected top-left corner of a 280 by 380 panel.
class PanelPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void hangsOffTheIconInsideTheScreen_data() {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("expected");

        const QRect topPanelScreen(0, 24, 1280, 776);
        // Half the icon's width from its left edge, less half the panel's: 600 + 12 - 140 = 472.
        QTest::addRow("centred below an icon mid-panel")
            << QRect(600, 0, 24, 24) << topPanelScreen << QPoint(472, 24);
        // Centring would give 1122 and end at 1402, so x falls back to 1280 - 280 = 1000.
        QTest::addRow("kept off the right edge")
            << QRect(1250, 0, 24, 24) << topPanelScreen << QPoint(1000, 24);
        QTest::addRow("kept off the left edge")
            << QRect(2, 0, 24, 24) << topPanelScreen << QPoint(0, 24);
        // The host's panel need not reserve space: the panel still starts just under the icon.
        QTest::addRow("below an icon over the available area")
            << QRect(600, 4, 24, 24) << QRect(0, 0, 1280, 800) << QPoint(472, 28);
        // Below the icon there is no room, so the panel's bottom meets the available area's: 776 -
        // 380 = 396.
        QTest::addRow("above an icon on a bottom panel")
            << QRect(600, 776, 24, 24) << QRect(0, 0, 1280, 776) << QPoint(472, 396);
        QTest::addRow("on a second screen, bottom right")
            << QRect(3180, 1056, 24, 24) << QRect(1280, 0, 1920, 1056) << QPoint(2920, 676);
        QTest::addRow("a host that reports no geometry: top right")
            << QRect() << topPanelScreen << QPoint(1000, 24);
        // Fitting the right edge would need x = 200 - 280 = -80; the left and top edges win
        // instead.
        QTest::addRow("a screen smaller than the panel keeps the corner visible")
            << QRect(150, 0, 24, 24) << QRect(0, 0, 200, 300) << QPoint(0, 0);
    }

    void hangsOffTheIconInsideTheScreen() {
        QFETCH(QRect, icon);
        QFETCH(QRect, available);
        QFETCH(QPoint, expected);
        QCOMPARE(panelPosition(icon, QSize(280, 380), available), expected);
    }

    // Where neither the host nor the pointer says where the icon is (Wayland): the corner by
    // the desktop's panel, read off the part of the screen it takes.
    void withoutAnIconGoesToTheCornerByTheDesktopsPanel_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("expected");

        const QRect screen(0, 0, 1280, 800);
        QTest::addRow("top bar") << screen << QRect(0, 32, 1280, 768) << QPoint(1000, 32);
        QTest::addRow("bottom bar") << screen << QRect(0, 0, 1280, 756) << QPoint(1000, 376);
        // The only row expecting the left corner: x is 64, where the dock ends.
        QTest::addRow("left dock alone") << screen << QRect(64, 0, 1216, 800) << QPoint(64, 0);
        // With space taken both at the top and on the left, the top bar decides: right corner, 64
        // + 1216 - 280 = 1000.
        QTest::addRow("left dock beside a top bar")
            << screen << QRect(64, 32, 1216, 768) << QPoint(1000, 32);
        QTest::addRow("right dock") << screen << QRect(0, 0, 1216, 800) << QPoint(936, 0);
        QTest::addRow("no panel at all") << screen << screen << QPoint(1000, 0);
        QTest::addRow("bottom bar on a second screen")
            << QRect(1280, 0, 1920, 1080) << QRect(1280, 0, 1920, 1040) << QPoint(2920, 660);
    }
    void withoutAnIconGoesToTheCornerByTheDesktopsPanel() {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QPoint, expected);
        const QSize panel(280, 380);
        const QPoint at = panelPosition(QRect(), panel, available, screen);
        QCOMPARE(at, expected);
        // Holds only while a row's available area is at least 280 by 380; a smaller one would fail
        // here.
        QVERIFY(available.contains(QRect(at, panel)));
    }
};

// No GUI application is created, so these tests run without a display.
QTEST_GUILESS_MAIN(PanelPlacementTest)
#include "tst_panelplacement.moc"
