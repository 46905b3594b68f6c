// SPDX-License-Identifier: Apache-2.0
#include "AppHarness.h"

#include "CardShadow.h"
#include "GlowBlob.h"
#include "GlowCanvas.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QRawFont>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;
using quorvel::styles::CardShadow;
using quorvel::styles::GlowBlob;
using quorvel::styles::GlowCanvas;

class StylesTest : public QObject {
    Q_OBJECT

private slots:
    // Every symbol name the views use must reach a glyph the bundled font really has; a wrong
    // code point draws as an empty box on every platform.
    void everySymbolHasAGlyph() {
        AppHarness app;
        QQmlComponent component(&app.engine);
        component.setData("import QtQuick\nimport Quorvel.Styles\nQtObject { "
                          "property var table: Symbols.table }",
                          QUrl(u"qrc:/symbols-test.qml"_s));
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        const QVariantMap table = probe->property("table").toMap();

        const QRawFont font(u":/Quorvel/Styles/fonts/MaterialIcons-Regular.ttf"_s, 16);
        QVERIFY(font.isValid());
        const QStringList used{u"cloud.fill"_s,
                               u"folder.fill"_s,
                               u"person.2.fill"_s,
                               u"power"_s,
                               u"internaldrive"_s,
                               u"arrow.down.circle"_s,
                               u"arrow.up.circle"_s,
                               u"arrow.down.circle.fill"_s,
                               u"arrow.up.circle.fill"_s,
                               u"xmark"_s,
                               u"xmark.circle.fill"_s,
                               u"checkmark.circle.fill"_s,
                               u"exclamationmark.circle.fill"_s,
                               u"exclamationmark.triangle.fill"_s,
                               u"clock.fill"_s,
                               u"house"_s,
                               u"chevron.right"_s,
                               u"link.badge.plus"_s,
                               u"arrow.clockwise"_s,
                               u"square.and.arrow.up"_s,
                               u"folder.badge.plus"_s,
                               u"list.bullet"_s,
                               u"square.grid.2x2"_s,
                               u"arrow.up.arrow.down"_s,
                               u"checkmark"_s,
                               u"doc.text.fill"_s,
                               u"doc.richtext.fill"_s,
                               u"photo.fill"_s,
                               u"archivebox.fill"_s,
                               u"macwindow"_s,
                               u"person.circle"_s,
                               u"wifi.slash"_s,
                               u"square.and.arrow.up.on.square"_s,
                               u"magnifyingglass"_s,
                               u"sidebar.left"_s};
        for (const QString &name : used) {
            QVERIFY2(table.contains(name), qPrintable(name));
            const QString glyph = table.value(name).toString();
            QCOMPARE(glyph.size(), 1);
            QVERIFY2(font.supportsCharacter(glyph.at(0)), qPrintable(name));
        }
    }

    // Gaussian blurs one after another make one Gaussian blur whose variance is the sum of
    // theirs: one filter alone is itself, more filters blur more but less than their radii added,
    // and a stack split in two combines like the whole.
    void stackedBlursCombine_data() {
        QTest::addColumn<int>("filters");
        QTest::addColumn<double>("filterRadius");
        QTest::addColumn<double>("finalRadius");
        for (int k = 1; k <= 4; ++k)
            QTest::addRow("%d filters of 70, then 20", k) << k << 70.0 << 20.0;
        QTest::addRow("3 filters of 5, then 40") << 3 << 5.0 << 40.0;
        QTest::addRow("2 filters of 12, nothing after") << 2 << 12.0 << 0.0;
    }

    void stackedBlursCombine() {
        QFETCH(int, filters);
        QFETCH(double, filterRadius);
        QFETCH(double, finalRadius);
        const double radius = GlowBlob::combinedRadius(filters, filterRadius, finalRadius);
        QCOMPARE(GlowBlob::combinedRadius(1, filterRadius, 0), filterRadius);
        QVERIFY(radius > GlowBlob::combinedRadius(filters - 1, filterRadius, finalRadius));
        QVERIFY(radius < filters * filterRadius + finalRadius);
        for (int first = 1; first < filters; ++first) {
            const double head = GlowBlob::combinedRadius(first, filterRadius, finalRadius);
            const double tail = GlowBlob::combinedRadius(filters - first, filterRadius, 0);
            QVERIFY2(std::abs(radius * radius - (head * head + tail * tail)) <
                         1e-9 * radius * radius,
                     qPrintable(QString::number(first)));
        }
    }

    void blurredDiscKeepsItsLight_data() {
        QTest::addColumn<double>("sigma");
        QTest::addRow("one filter") << GlowBlob::combinedRadius(1, 70, 20);
        QTest::addRow("four filters") << GlowBlob::combinedRadius(4, 70, 20);
        QTest::addRow("sharp") << 2.0;
    }

    // Blurring moves light around but neither adds nor loses any: the coverage integrates to
    // the disc's area, peaks at the centre as the closed form says and falls off outwards.
    void blurredDiscKeepsItsLight() {
        QFETCH(double, sigma);
        const double discRadius = 190;
        const double centre = GlowBlob::blurredDiscCoverage(0, discRadius, sigma);
        QVERIFY(std::abs(centre - (1 - std::exp(-discRadius * discRadius / (2 * sigma * sigma)))) <
                1e-3);
        double total = 0;
        double previous = 2;
        const double step = 0.5;
        for (double r = 0; r < discRadius + 8 * sigma; r += step) {
            const double c = GlowBlob::blurredDiscCoverage(r + step / 2, discRadius, sigma);
            QVERIFY(c <= previous + 1e-4);
            previous = c;
            total += c * 2 * std::numbers::pi * (r + step / 2) * step;
        }
        const double area = std::numbers::pi * discRadius * discRadius;
        QVERIFY2(std::abs(total - area) / area < 0.01, qPrintable(QString::number(total / area)));
    }

    void blobImageIsItsBlurredDisc_data() {
        QTest::addColumn<double>("filterRadius");
        // 100 + 6 x 8 = 148 points: 19 texels, an odd count; 100 + 6 x 10 = 160 points: 20.
        QTest::addRow("odd texel count") << 8.0;
        QTest::addRow("even texel count") << 10.0;
    }

    // Every texel of a blob's image holds the blurred disc's light at its distance from the
    // centre, in the blob's colour: the same in each quarter, and none left out.
    void blobImageIsItsBlurredDisc() {
        QFETCH(double, filterRadius);
        QQuickWindow window;
        window.resize(200, 200);
        GlowBlob blob(window.contentItem());
        const QColor colour(40, 200, 120, 180);
        blob.setColor(colour);
        blob.setDiameter(100);
        blob.setFilterCount(1);
        blob.setFilterRadius(filterRadius);
        blob.setFinalRadius(0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!blob.image().isNull());

        const QImage &image = blob.image();
        const int texels = image.width();
        QCOMPARE(image.height(), texels);
        QCOMPARE(texels, int(std::ceil((100 + 6 * filterRadius) / 8)));
        const double scale = (100 + 6 * filterRadius) / texels;
        for (int y = 0; y < texels; ++y) {
            for (int x = 0; x < texels; ++x) {
                const QRgb texel = image.pixel(x, y);
                const double r = std::hypot(x + 0.5 - texels / 2.0, y + 0.5 - texels / 2.0) * scale;
                const double light =
                    colour.alphaF() * GlowBlob::blurredDiscCoverage(r, 50, filterRadius);
                const QString where = u"%1,%2"_s.arg(x).arg(y);
                // The image interpolates the light between a texel's worth of samples.
                QVERIFY2(std::abs(qAlpha(texel) - light * 255) <= 6, qPrintable(where));
                QVERIFY2(std::abs(qGreen(texel) - colour.greenF() * light * 255) <= 6,
                         qPrintable(where));
                QCOMPARE(texel, image.pixel(texels - 1 - x, y));
                QCOMPARE(texel, image.pixel(x, texels - 1 - y));
            }
        }
    }

    // The fast scaled Bessel function against the library's, on both sides of where its two
    // approximations meet and far out where the blobs' edges are computed.
    void scaledBesselMatchesTheLibrary_data() {
        QTest::addColumn<double>("x");
        for (double x : {0.0, 0.01, 1.0, 3.7499, 3.75, 3.7501, 12.0, 49.9, 50.1, 300.0, 650.0})
            QTest::addRow("x = %g", x) << x;
    }

    void scaledBesselMatchesTheLibrary() {
        QFETCH(double, x);
        const double expected = std::cyl_bessel_i(0.0, x) * std::exp(-x);
        const double actual = GlowBlob::scaledBesselI0(x);
        QVERIFY2(
            std::abs(actual - expected) <= 1e-6 * expected,
            qPrintable(
                QStringLiteral("%1 against %2").arg(actual, 0, 'g', 12).arg(expected, 0, 'g', 12)));
    }

    // What the eye sees of the drifting light: four lights apart from one another, inside the
    // window all through a turn, each moving by small steps, the later ones blurred more and
    // drawn above the earlier ones.
    void blobsStartWhereTheirMotionSays() {
        AppHarness app;
        QQuickWindow *window =
            app.openView(u"qrc:/Quorvel/Styles/LiquidBackground.qml"_s,
                         {{u"running"_s, false}, {u"width"_s, 440}, {u"height"_s, 560}});
        QVERIFY(window);
        QQuickItem *canvas = findItem(window, u"liquidCanvas"_s);
        QVERIFY(canvas);
        QTRY_VERIFY(findItem(canvas, u"blob4"_s));
        auto centre = [&](const QString &name) {
            QQuickItem *blob = findItem(canvas, name);
            return QPointF(blob->x() + blob->width() / 2, blob->y() + blob->height() / 2);
        };
        const QRectF area(0, 0, 440, 560);
        const QStringList names{u"blob1"_s, u"blob2"_s, u"blob3"_s, u"blob4"_s};
        QList<QPointF> start;
        for (const QString &name : names) {
            start.append(centre(name));
            QVERIFY2(area.contains(start.last()), qPrintable(name));
        }
        // No two lights start within a quarter of the window's width of each other.
        for (int a = 0; a < start.size(); ++a)
            for (int b = a + 1; b < start.size(); ++b)
                QVERIFY2(QLineF(start[a], start[b]).length() > area.width() / 4,
                         qPrintable(names[a] + u" and "_s + names[b]));

        // Later blobs are blurred through more filters and drawn above the earlier ones.
        double lastRadius = 0;
        qreal lastZ = -1;
        for (int k = 1; k <= 4; ++k) {
            QQuickItem *blob = findItem(canvas, u"blob"_s + QString::number(k));
            QCOMPARE(blob->property("filterCount").toInt(), k);
            QVERIFY(blob->property("effectiveRadius").toDouble() > lastRadius);
            QVERIFY(blob->z() > lastZ);
            lastRadius = blob->property("effectiveRadius").toDouble();
            lastZ = blob->z();
        }

        // Through a whole turn, stepped as the running background steps it (eight times a
        // second, a turn in 22 seconds), each light drifts a visible way, never leaves the window
        // and never moves more than a couple of points in one step, so the steps read as motion.
        QQuickItem *root = canvas->parentItem();
        const int steps = 22 * 8;
        QList<QPointF> previous = start;
        QList<double> farthest(names.size(), 0);
        for (int step = 1; step <= steps; ++step) {
            root->setProperty("phase", 2 * std::numbers::pi * step / steps);
            for (int k = 0; k < names.size(); ++k) {
                const QPointF now = centre(names[k]);
                QVERIFY2(area.contains(now), qPrintable(names[k]));
                QVERIFY2(QLineF(previous[k], now).length() < 2.5,
                         qPrintable(u"%1 at step %2"_s.arg(names[k]).arg(step)));
                farthest[k] = std::max(farthest[k], QLineF(start[k], now).length());
                previous[k] = now;
            }
        }
        for (int k = 0; k < names.size(); ++k)
            QVERIFY2(farthest[k] > 40, qPrintable(names[k]));
    }

    // The light drifts in the active window only; one behind another keeps its last step.
    void backgroundMovesOnlyInTheActiveWindow() {
        AppHarness app;
        QQuickWindow *window =
            app.openView(u"qrc:/Quorvel/Styles/LiquidBackground.qml"_s,
                         {{u"running"_s, true}, {u"width"_s, 440}, {u"height"_s, 560}});
        QVERIFY(window);
        QQuickItem *background = findItem(window, u"liquidCanvas"_s)->parentItem();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const double start = background->property("phase").toDouble();
        QTRY_VERIFY(background->property("phase").toDouble() != start);

        QQuickWindow other;
        other.resize(100, 100);
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!window->isActive());
        const double kept = background->property("phase").toDouble();
        // Nothing to await: an animation wrongly left running while inactive would move the
        // phase within this spell.
        QTest::qWait(600);
        QCOMPARE(background->property("phase").toDouble(), kept);

        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY(background->property("phase").toDouble() != kept);
    }

    // Blending within the window, the material blurs the backdrop beneath it; without one it is
    // the tint alone, and the blur (with its shader module) is never made.
    void materialBlursOnlyAGivenBackdrop_data() {
        QTest::addColumn<bool>("withBackdrop");
        QTest::addRow("backdrop") << true;
        QTest::addRow("none") << false;
    }

    void materialBlursOnlyAGivenBackdrop() {
        QFETCH(bool, withBackdrop);
        AppHarness app;
        QQmlComponent component(&app.engine);
        component.setData(
            QByteArray("import QtQuick\nimport Quorvel.Styles\n"
                       "Window { width: 120; height: 120; visible: true\n"
                       "  Rectangle { id: back; anchors.fill: parent; color: \"red\" }\n"
                       "  VisualEffectView { anchors.fill: parent;"
                       " blendingMode: Theme.blendWithinWindow; backdrop: ") +
                (withBackdrop ? "back" : "null") + " } }",
            QUrl(u"qrc:/material-test.qml"_s));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        auto blur = [&] { return root->findChild<QQuickItem *>(u"backdropBlur"_s); };
        if (withBackdrop) {
            QTRY_VERIFY(blur());
            QCOMPARE(blur()->size(), QSizeF(120, 120));
        } else {
            // A blur wrongly made would be loaded and drawn by the time a frame is.
            QVERIFY(waitForDrawnFrame(window));
            QVERIFY(!blur());
        }
    }

    // The card's shadow reaches glow + corner radius past the card on every side, holds the
    // colour's full strength over the card's middle, fades to nothing at its outer edge and
    // rises steadily in between, the same on both sides.
    void cardShadowFadesOutwardsFromTheCard_data() {
        QTest::addColumn<QSizeF>("card");
        QTest::addColumn<double>("glow");
        QTest::addColumn<double>("corner");
        QTest::addRow("login card") << QSizeF(300, 260) << 12.0 << 32.0;
        QTest::addRow("wide, no corners") << QSizeF(200, 40) << 10.0 << 0.0;
        QTest::addRow("no glow") << QSizeF(50, 50) << 0.0 << 6.0;
    }

    void cardShadowFadesOutwardsFromTheCard() {
        QFETCH(QSizeF, card);
        QFETCH(double, glow);
        QFETCH(double, corner);
        QQuickItem parent;
        CardShadow shadow(&parent);
        shadow.setSize(card);
        shadow.setGlowRadius(glow);
        shadow.setCornerRadius(corner);
        const double reach = glow + corner;
        QCOMPARE(shadow.glowRect(),
                 QRectF(-reach, -reach, card.width() + 2 * reach, card.height() + 2 * reach));

        const QColor colour(0, 0, 0, 51);
        const QImage image = CardShadow::render(card.width(), card.height(), glow, corner, colour);
        QCOMPARE(image.size(), shadow.glowRect().size().toSize());
        const int w = image.width();
        const int h = image.height();
        auto alphaAt = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
        QCOMPARE(alphaAt(w / 2, h / 2), 51);
        QVERIFY(alphaAt(0, h / 2) <= 1);
        QVERIFY(alphaAt(w / 2, 0) <= 1);
        QVERIFY(alphaAt(0, 0) <= 1);
        for (int x = 1; x <= w / 2; ++x) {
            QVERIFY2(alphaAt(x, h / 2) >= alphaAt(x - 1, h / 2), qPrintable(QString::number(x)));
            QCOMPARE(alphaAt(x, h / 2), alphaAt(w - 1 - x, h / 2));
        }
    }

    // Only an opaque fill lets the frame copy the canvas without blending: with a translucent
    // one, what lies beneath must show through.
    void canvasIsOpaqueOnlyOverAnOpaqueFill_data() {
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<bool>("opaque");
        QTest::addRow("opaque") << QColor(20, 24, 40) << true;
        QTest::addRow("translucent") << QColor(20, 24, 40, 200) << false;
        QTest::addRow("transparent") << QColor(Qt::transparent) << false;
    }

    void canvasIsOpaqueOnlyOverAnOpaqueFill() {
        QFETCH(QColor, fill);
        QFETCH(bool, opaque);
        GlowCanvas canvas;
        // From the other kind first, so that each row sees the change.
        canvas.setFill(opaque ? QColor(Qt::transparent) : QColor(Qt::black));
        canvas.setFill(fill);
        QCOMPARE(canvas.opaquePainting(), opaque);
    }

    // The canvas draws its blobs itself, into its small texture: where each one stands now, in
    // z order, over its fill.
    void canvasDrawsItsBlobsWhereTheyStand() {
        QQuickWindow window;
        window.resize(240, 240);
        GlowCanvas canvas(window.contentItem());
        canvas.setSize({240, 240});
        canvas.setFill(Qt::black);
        auto blob = [&](const QColor &color) {
            auto *b = new GlowBlob(&canvas);
            b->setColor(color);
            b->setDiameter(100);
            b->setFilterCount(1);
            b->setFilterRadius(8);
            b->setFinalRadius(0);
            b->setSize({b->implicitWidth(), b->implicitHeight()});
            b->setOpacity(0);
            return b;
        };
        GlowBlob *red = blob(Qt::red);
        GlowBlob *green = blob(Qt::green);
        auto centreAt = [](GlowBlob *b, QPointF centre) {
            b->setPosition(centre - QPointF(b->width() / 2, b->height() / 2));
        };
        centreAt(red, {70, 70});
        centreAt(green, {170, 170});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!red->image().isNull() && !green->image().isNull());

        auto colourAt = [&](QPoint at) { return window.grabWindow().pixelColor(at); };
        QTRY_VERIFY(colourAt({70, 70}).red() > 200);
        QVERIFY(colourAt({70, 70}).green() < 40);
        QVERIFY(colourAt({170, 170}).green() > 200);
        QVERIFY(colourAt({230, 15}).red() < 30 && colourAt({230, 15}).green() < 30);

        // Moved, the red light goes with the blob.
        centreAt(red, {170, 60});
        QTRY_VERIFY(colourAt({170, 60}).red() > 200);
        QTRY_VERIFY(colourAt({70, 70}).red() < 30);

        // On one spot, the blob with the higher z is drawn last.
        centreAt(red, {170, 170});
        green->setZ(1);
        QTRY_VERIFY(colourAt({170, 170}).green() > 200);
        QVERIFY(colourAt({170, 170}).red() < 40);
        red->setZ(2);
        QTRY_VERIFY(colourAt({170, 170}).red() > 200);
        QVERIFY(colourAt({170, 170}).green() < 40);
    }

    void focusBrightensTheGlassField() {
        AppHarness app;
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *name = findItem(window, u"usernameField"_s);
        QQuickItem *password = findItem(window, u"passwordField"_s);
        auto outline = [](QQuickItem *field) {
            auto *background = field->property("background").value<QQuickItem *>();
            return background->property("border")
                .value<QObject *>()
                ->property("color")
                .value<QColor>()
                .alphaF();
        };
        // Nothing is focused by the screen itself: both fields look alike, outlined faintly.
        QVERIFY(!name->hasActiveFocus() && !password->hasActiveFocus());
        const double resting = outline(name);
        QCOMPARE(outline(password), resting);
        QVERIFY(resting > 0);

        // The focused field's outline is clearly brighter; the other keeps the resting one, and
        // a field that loses the focus returns to it.
        click(name);
        QTRY_VERIFY(outline(name) > resting + 0.15);
        QCOMPARE(outline(password), resting);
        click(password);
        QTRY_VERIFY(outline(password) > resting + 0.15);
        QTRY_VERIFY(std::abs(outline(name) - resting) < 0.005);
    }
};

QTEST_MAIN(StylesTest)
#include "tst_styles.moc"
