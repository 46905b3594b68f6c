// SPDX-License-Identifier: Apache-2.0
// The two looks: which one is drawn (the user's setting, the desktop portal's colour scheme, the
// palette), and that text keeps its contrast in both.
#include "AppHarness.h"

#include "ColorScheme.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QQmlComponent>
#include <QTest>

#include <cmath>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;
using quorvel::styles::ColorScheme;

namespace {

// `top` drawn over the opaque `bottom`, blended as the scene graph does, in sRGB.
QColor over(const QColor &top, const QColor &bottom) {
    // Alpha 1 gives `top`, alpha 0 gives `bottom`; white at 0.6 over black comes out as 0.6 in
    // each channel. fromRgbF leaves alpha at 1, so the result is opaque and can serve as the next
    // `bottom`.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor &color) {
    // Undoes the sRGB curve before the channels are weighted: linear near black, a power curve
    // above that.
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so white has luminance 1 and black 0.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The order of the two colours does not matter, because the lighter one goes on top of the
// fraction. White and black give 1.05 / 0.05 = 21, and two equal colours give 1.
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Works from the outside in: the colours QML really uses, the parsing of the setting, the order of
// precedence, and then live changes of the palette and of the portal.
class ThemeTest : public QObject {
    Q_OBJECT

    QPalette m_palette;

    // Light or dark by the palette's window colour.
    static void usePalette(bool dark) {
        // Only the window colour is set here, since that is the role meant to tell light from
        // dark.
        QPalette palette;
        palette.setColor(QPalette::Window,
                         dark ? QColor(0x30, 0x30, 0x30) : QColor(0xef, 0xef, 0xef));
        // This changes the palette for the whole application, so it outlives the test that calls
        // it until cleanup() puts the saved one back.
        QGuiApplication::setPalette(palette);
    }

private slots:
    void initTestCase() { m_palette = QGuiApplication::palette(); }
    // Qt Test runs this after each data row, also after a failed one, so a dark palette cannot
    // leak into the next case.
    void cleanup() { QGuiApplication::setPalette(m_palette); }

    void textKeepsItsContrastInBothLooks_data() {
        QTest::addColumn<ColorScheme::Choice>("look");
        QTest::addRow("dark") << ColorScheme::Choice::Dark;
        QTest::addRow("light") << ColorScheme::Choice::Light;
    }
    void textKeepsItsContrastInBothLooks() {
        QFETCH(ColorScheme::Choice, look);
        AppHarness app;
        // Goes through a small QML object because Theme and ColorScheme are reached here as QML
        // singletons, in the same engine the views use.
        QQmlComponent component(&app.engine);
        component.setData("import QtQuick\nimport Quorvel.Styles\nQtObject {\n"
                          "    property var roles: Theme.textRoles\n"
                          "    property color window: Theme.windowBackground\n"
                          "    property bool dark: Theme.dark\n"
                          "    function choose(choice) { ColorScheme.choice = choice }\n"
                          "}\n",
                          QUrl(u"qrc:/theme-test.qml"_s));
        // create() returns null when the QML does not compile or an import is missing;
        // errorString() then says why.
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        // A QML function with untyped parameters takes QVariants, so the argument has to be passed
        // as one or the call finds no match.
        QVERIFY(QMetaObject::invokeMethod(probe.get(), "choose", Q_ARG(QVariant, int(look))));
        // Shows that the choice has reached Theme before any colour is read; otherwise both rows
        // could measure the same look.
        QCOMPARE(probe->property("dark").toBool(), look == ColorScheme::Choice::Dark);

        const QColor window = probe->property("window").value<QColor>();
        const QVariantList roles = probe->property("roles").toList();
        // An empty or shortened list would let the loop below pass without checking much.
        QVERIFY(roles.size() >= 5);
        // Collected instead of failing at the first one, so a single run names each pair that is
        // too faint.
        QStringList failures;
        for (const QVariant &entry : roles) {
            const QVariantMap role = entry.toMap();
            const QColor text = role.value(u"color"_s).value<QColor>();
            const QVariantList backgrounds = role.value(u"on"_s).toList();
            QVERIFY(text.isValid() && !backgrounds.isEmpty());
            for (const QVariant &background : backgrounds) {
                // Both colours may be translucent, so they are flattened in drawing order: the
                // background over the window, then the text over that result. Comparing the raw
                // colours would ignore what shines through.
                const QColor under = over(background.value<QColor>(), window);
                const double ratio = contrast(over(text, under), under);
                // 4.5 to 1 is the WCAG AA minimum for text of normal size.
                if (ratio < 4.5)
                    failures.append(u"%1 on %2: %3:1"_s.arg(role.value(u"role"_s).toString(),
                                                            under.name(),
                                                            QString::number(ratio, 'f', 2)));
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; "_s)));
    }

    void choiceFromTheSettings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ColorScheme::Choice>("expected");
        QTest::addColumn<bool>("warns");
        // The rows cover the exact word, a null string, other letter case and surrounding spaces.
        // An unknown word falls back to System and is the one row that expects a warning.
        QTest::addRow("system") << u"system"_s << ColorScheme::Choice::System << false;
        QTest::addRow("unset") << QString() << ColorScheme::Choice::System << false;
        QTest::addRow("Light") << u"Light"_s << ColorScheme::Choice::Light << false;
        QTest::addRow("dark with spaces") << u" DARK "_s << ColorScheme::Choice::Dark << false;
        QTest::addRow("a value it does not know")
            << u"sepia"_s << ColorScheme::Choice::System << true;
    }
    void choiceFromTheSettings() {
        QFETCH(QString, text);
        QFETCH(ColorScheme::Choice, expected);
        QFETCH(bool, warns);
        // Has to be registered before the call that warns. Qt Test also fails the row if the
        // announced message never comes.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"sepia"_s));
        QCOMPARE(ColorScheme::choiceFromText(text), expected);
    }

    void settingThenDesktopThenPalette_data() {
        QTest::addColumn<ColorScheme::Choice>("choice");
        // -1: the desktop said nothing.
        QTest::addColumn<int>("desktop");
        QTest::addColumn<bool>("darkPalette");
        QTest::addColumn<bool>("dark");
        using C = ColorScheme::Choice;
        // In the first two rows the desktop and the palette both contradict the setting, so only
        // the setting can explain the result. The next two set the palette against the desktop in
        // the same way.
        QTest::addRow("setting light over a dark desktop") << C::Light << 1 << true << false;
        QTest::addRow("setting dark over a light desktop") << C::Dark << 2 << false << true;
        QTest::addRow("desktop prefers dark") << C::System << 1 << false << true;
        QTest::addRow("desktop prefers light") << C::System << 2 << true << false;
        QTest::addRow("no preference: dark palette") << C::System << 0 << true << true;
        QTest::addRow("no preference: light palette") << C::System << 0 << false << false;
        QTest::addRow("no portal: light palette") << C::System << -1 << false << false;
        // 7 is passed on as a real answer, unlike -1, and still has to end at the palette.
        QTest::addRow("a value the portal does not define: palette")
            << C::System << 7 << true << true;
    }
    void settingThenDesktopThenPalette() {
        QFETCH(ColorScheme::Choice, choice);
        QFETCH(int, desktop);
        QFETCH(bool, darkPalette);
        QFETCH(bool, dark);
        usePalette(darkPalette);
        ColorScheme scheme(choice, false);
        // -1 must not be passed on: as a uint it would become 4294967295, an answer instead of
        // silence.
        if (desktop >= 0)
            scheme.setDesktop(uint(desktop));
        QCOMPARE(scheme.isDark(), dark);
    }

    void followsThePalette() {
        usePalette(false);
        ColorScheme scheme(ColorScheme::Choice::System, false);
        // Checked first so that the later dark result is known to come from the change and not
        // from the start.
        QVERIFY(!scheme.isDark());
        usePalette(true);
        // The change may arrive through the event loop, so this polls instead of checking once.
        QTRY_VERIFY(scheme.isDark());
    }

    void followsTheDesktopPortalAndItsChanges() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a bus or the interpreter the script cannot run, so the test is skipped and not
        // failed.
        if (!bus.isConnected() || !QFile::exists(u"/usr/bin/python3"_s))
            QSKIP("Needs a private session bus (dbus-run-session) and Debian's python3-gi");
        // The portal in a process of its own, answering "prefers dark" at first.
        QProcess portal;
        portal.start(u"/usr/bin/python3"_s, {QStringLiteral(QUORVEL_PORTAL_SCRIPT), u"1"_s});
        // The script prints "ready" when it can be asked. Creating the scheme earlier would race
        // with its start.
        QVERIFY(portal.waitForReadyRead(10000));
        QCOMPARE(portal.readLine().trimmed(), "ready");
        // With a light palette, dark can only come from the portal, and "no preference" later has
        // to turn the scheme light.
        usePalette(false);

        ColorScheme scheme(ColorScheme::Choice::System);
        QTRY_VERIFY(scheme.isDark());
        QCOMPARE(scheme.desktop(), ColorScheme::Desktop::PrefersDark);

        // Blocks until the script has answered, and gives false for a D-Bus error or a timeout.
        // The value is sent as a uint because D-Bus signatures tell signed and unsigned apart.
        const auto setDesktop = [&](uint value) {
            QDBusMessage set = QDBusMessage::createMethodCall(
                u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s,
                u"org.quorvel.test.PortalControl"_s, u"SetColorScheme"_s);
            set << value;
            return bus.call(set).type() == QDBusMessage::ReplyMessage;
        };
        // The order 2, 1, 0 flips the look at each step (dark to light, to dark, to light), so
        // each wait below needs a real change and cannot pass on the old state.
        QVERIFY(setDesktop(2));
        QTRY_VERIFY(!scheme.isDark());
        QVERIFY(setDesktop(1));
        QTRY_VERIFY(scheme.isDark());
        // No preference any more: the palette decides.
        QVERIFY(setDesktop(0));
        QTRY_VERIFY(!scheme.isDark());

        portal.kill();
        // Waits for the process to end, so that the QProcess is not destroyed while it still runs.
        portal.waitForFinished(5000);
    }
};

// The class is declared in a .cpp file, so the code moc generates for it has to be included here
// as well.
QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
