// SPDX-License-Identifier: Apache-2.0
#include "AppHarness.h"

#include <QTest>

using namespace quorvel;
using namespace quorvel::testing;

// What the running application does when a later launch hands over to it.
class TestAnotherLaunch : public QObject {
    Q_OBJECT

private slots:
    void opensAWindowOrBringsTheMinimisedOneBack_data() {
        QTest::addColumn<int>("openBefore");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<int>("openAfter");
        // With every window closed the run lives on in the tray: the launch opens one.
        QTest::addRow("no window") << 0 << false << 1;
        QTest::addRow("one window in view") << 1 << false << 2;
        QTest::addRow("the one window minimised") << 1 << true << 1;
        // Which one the user meant is unknown: a new one, the others stay as they are.
        QTest::addRow("two windows, one minimised") << 2 << true << 3;
    }
    void opensAWindowOrBringsTheMinimisedOneBack() {
        QFETCH(int, openBefore);
        QFETCH(bool, minimised);
        QFETCH(int, openAfter);
        AppHarness harness;
        for (int i = 0; i < openBefore; ++i)
            QVERIFY(harness.openWindow());
        QQuickWindow *first = harness.context.windows().value(0);
        if (minimised)
            first->showMinimized();

        harness.context.openForAnotherLaunch();

        QCOMPARE(harness.context.windowCount(), openAfter);
        for (QQuickWindow *window : harness.context.windows())
            QVERIFY(window->isVisible());
        if (minimised && openAfter == openBefore)
            QVERIFY(!(first->windowStates() & Qt::WindowMinimized));
    }
};

QTEST_MAIN(TestAnotherLaunch)
#include "tst_anotherlaunch.moc"
