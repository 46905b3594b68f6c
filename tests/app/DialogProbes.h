// SPDX-License-Identifier: Apache-2.0
// Probes for the tests that check a file dialog keeps clicks from what lies behind it.
#pragma once

#include <QEvent>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace quorvel::testing {

// The content item of the popup Qt draws a file dialog with in `window`: shown, titled `title`;
// null while there is none.
inline QQuickItem *shownDialogContent(QQuickWindow *window, const QString &title) {
    for (QObject *child : window->children()) {
        if (child->inherits("QQuickDialog") && child->property("visible").toBool() &&
            child->property("title").toString() == title)
            return child->property("contentItem").value<QQuickItem *>();
    }
    return nullptr;
}

// Counts the presses that reach the item it watches.
class PressCounter : public QObject {
public:
    explicit PressCounter(QObject *watched)
        : QObject(watched) {
        watched->installEventFilter(this);
    }
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

} // namespace quorvel::testing
