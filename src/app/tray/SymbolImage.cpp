// SPDX-License-Identifier: Apache-2.0
#include "SymbolImage.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

using namespace Qt::StringLiterals;

// Turns a named symbol into an icon with several sizes. The name is looked up through a small QML
// object to get its glyph, the bundled font supplies the family, and the glyph is painted once per
// size. The tray's logging category is also defined here, for the tray sources that declare it.
Q_LOGGING_CATEGORY(lcTray, "quorvel.tray")

namespace quorvel::tray {

namespace {

// The glyph comes from the QML table, so a symbol looks the same in the tray as in the views.
QString glyphFor(QQmlEngine &engine, const QString &name) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "import Quorvel.Styles\n"
                      "QtObject {\n"
                      "    required property string name\n"
                      "    readonly property string glyph: Symbols.has(name) ? Symbols.glyph(name)"
                      " : \"\"\n"
                      "}\n",
                      QUrl(u"qrc:/Quorvel/Tray/SymbolGlyph.qml"_s));
    // The name goes in as an initial property because creation fails when a required property is
    // left unset. The object lives only for this call; the glyph string is copied out of it.
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{u"name"_s, name}}));
    if (!object) {
        qCWarning(lcTray).noquote() << "Cannot read the symbol table:" << component.errorString();
        return {};
    }
    return object->property("glyph").toString();
}

QString iconFamily() {
    // The initializer runs on the first call only. A failure is kept too, as an empty family, so
    // later calls do not try to load the font again.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            u":/Quorvel/Styles/fonts/MaterialIcons-Regular.ttf"_s);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

QPixmap draw(const QString &glyph, const QString &family, int size, const QColor &color) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined pixels, so it is cleared before the glyph is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(family);
    // Pixels rather than points, so the glyph fits its square at any screen resolution: size 22
    // gives a 22-pixel font in a 22 by 22 pixmap.
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return pixmap;
}

} // namespace

QIcon symbolIcon(QQmlEngine &engine, const QString &name, const QColor &color) {
    const QString glyph = glyphFor(engine, name);
    const QString family = iconFamily();
    if (glyph.isEmpty() || family.isEmpty())
        return {};
    QIcon icon;
    // Tray hosts pick the size they draw; give them the usual ones rather than a scaled one.
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(draw(glyph, family, size, color));
    return icon;
}

} // namespace quorvel::tray
