// SPDX-License-Identifier: Apache-2.0
#include "DialogAccessibility.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>

namespace quorvel::app {

namespace {

QList<QQuickItem *> itemsBelow(QQuickItem *root) {
    QList<QQuickItem *> items;
    for (QQuickItem *child : root->childItems()) {
        items.append(child);
        items.append(itemsBelow(child));
    }
    return items;
}

bool hasName(QQuickItem *item) {
    const QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface && !iface->text(QAccessible::Name).trimmed().isEmpty() &&
           iface->role() != QAccessible::NoRole && iface->role() != QAccessible::Client;
}

// What a nameless control of the dialog is called: its own text, else what it does.
QString nameFor(QQuickItem *item) {
    QString text = item->property("text").toString();
    if (item->inherits("QQuickAbstractButton")) {
        if (!text.isEmpty())
            return text;
        // The path bar's button without a text goes up one folder.
        const QQuickItem *bar = item->parentItem();
        if (bar && bar->property("upButton").value<QQuickItem *>() == item)
            return QCoreApplication::translate("DialogAccessibility", "Parent Folder");
        return {};
    }
    if (item->objectName() == u"fileNameTextField")
        return QCoreApplication::translate("DialogAccessibility", "File name");
    const QString placeholder = item->property("placeholderText").toString();
    return placeholder.isEmpty() ? QCoreApplication::translate("DialogAccessibility", "Folder")
                                 : placeholder;
}

} // namespace

void nameDialogControls(QObject *popup) {
    auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    // The popup's own item holds its header, content and footer.
    QQuickItem *root = content ? content->parentItem() : nullptr;
    if (!root)
        return;
    for (QQuickItem *item : itemsBelow(root)) {
        const bool button = item->inherits("QQuickAbstractButton");
        if ((!button && !item->inherits("QQuickTextField")) || hasName(item))
            continue;
        const QString name = nameFor(item);
        QQmlContext *context = qmlContext(item);
        if (name.isEmpty() || !context)
            continue;
        // Writing the attached properties makes the item one a screen reader sees.
        QQmlProperty(item, QStringLiteral("Accessible.role"), context)
            .write(int(button ? QAccessible::Button : QAccessible::EditableText));
        QQmlProperty(item, QStringLiteral("Accessible.name"), context).write(name);
    }
}

} // namespace quorvel::app
