// SPDX-License-Identifier: Apache-2.0
#include "QtDialogLook.h"

#include <QColor>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace quorvel::app {

namespace {

// The dialogs' path bar: its up button, its folder buttons and its background.
constexpr const char *kPathBarClass = "QQuickFolderBreadcrumbBar";
// Marks a bar already following its palette.
constexpr const char *kFitted = "_quorvelFittedToPalette";

void findPathBars(QQuickItem *item, QList<QQuickItem *> &bars) {
    if (item->inherits(kPathBarClass))
        bars.append(item);
    for (QQuickItem *child : item->childItems())
        findPathBars(child, bars);
}

QObject *paletteOf(const QQuickItem *item) {
    return item->property("palette").value<QObject *>();
}

QColor color(const QObject *palette, const char *role) {
    return palette ? palette->property(role).value<QColor>() : QColor();
}

void paintPathBar(QQuickItem *bar) {
    QObject *palette = paletteOf(bar);
    const QColor base = color(palette, "base");
    const QColor mid = color(palette, "mid");
    const QColor muted = color(palette, "placeholderText");
    if (!base.isValid() || !mid.isValid() || !muted.isValid())
        return;
    // The marks between the folders take the button colour, the colour of the field itself in
    // the dark look: they get the muted text colour instead, and the up button, whose resting
    // fill is the button colour too, the field's. First, as the bar's border is bound to the
    // button colour.
    if (color(palette, "button") != muted)
        palette->setProperty("button", muted);
    if (auto *up = bar->property("upButton").value<QQuickItem *>()) {
        QObject *upPalette = paletteOf(up);
        if (upPalette && color(upPalette, "button") != base)
            upPalette->setProperty("button", base);
    }
    // The field behind the path, edged as the dialog's text fields are.
    if (auto *background = bar->property("background").value<QQuickItem *>()) {
        background->setProperty("color", base);
        if (auto *border = background->property("border").value<QObject *>())
            border->setProperty("color", mid);
    }
}

} // namespace

void fitQtDialogToPalette(QObject *popup) {
    auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    // The popup's own item holds the header with the bar as well as the content.
    QQuickItem *root = content && content->parentItem() ? content->parentItem() : content;
    if (!root)
        return;
    QList<QQuickItem *> bars;
    findPathBars(root, bars);
    for (QQuickItem *bar : std::as_const(bars)) {
        paintPathBar(bar);
        if (bar->property(kFitted).toBool())
            continue;
        bar->setProperty(kFitted, true);
        QObject::connect(bar, &QQuickItem::paletteChanged, bar, [bar] { paintPathBar(bar); });
    }
}

} // namespace quorvel::app
