// SPDX-License-Identifier: Apache-2.0
#include "DialogModality.h"

#include "DialogAccessibility.h"
#include "QtDialogLook.h"

#include <QMetaMethod>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace quorvel::app {

namespace {
// QQuickPopup::ClosePolicy: Escape still cancels, as in any modal dialog.
constexpr int kCloseOnEscape = 0x10;
} // namespace

DialogModality::DialogModality(QObject *parent)
    : QObject(parent) {}

void DialogModality::setDialog(QObject *dialog) {
    if (m_dialog == dialog)
        return;
    disconnect(m_visibleChanged);
    disconnect(m_folderChanged);
    m_dialog = dialog;
    if (dialog) {
        const QMetaObject *meta = dialog->metaObject();
        const int signal = meta->indexOfSignal("visibleChanged()");
        const int slot = metaObject()->indexOfMethod("hold()");
        if (signal >= 0 && slot >= 0)
            m_visibleChanged =
                connect(dialog, meta->method(signal), this, metaObject()->method(slot));
        // Another folder brings new path segments to name, once the dialog has made them.
        const int folder = meta->indexOfSignal("currentFolderChanged()");
        const int rename = metaObject()->indexOfMethod("nameControlsLater()");
        if (folder >= 0 && rename >= 0)
            m_folderChanged =
                connect(dialog, meta->method(folder), this, metaObject()->method(rename));
    }
    emit dialogChanged();
    hold();
}

QObject *DialogModality::popupOf(const QObject *dialog) {
    if (!dialog)
        return nullptr;
    // Qt's own dialog answers through a helper that is the dialog's child; a platform's
    // helper has another class.
    const auto helpers = dialog->findChildren<QObject *>(Qt::FindDirectChildrenOnly);
    const bool drawnByQt = std::any_of(helpers.cbegin(), helpers.cend(), [](const QObject *c) {
        return c->inherits("QQuickPlatformFileDialog") || c->inherits("QQuickPlatformFolderDialog");
    });
    auto *window = dialog->property("parentWindow").value<QWindow *>();
    if (!drawnByQt || !window)
        return nullptr;
    // On opening, the helper moves its popup under the window and gives it the dialog's title.
    const QString title = dialog->property("title").toString();
    const auto popups = window->findChildren<QObject *>(Qt::FindDirectChildrenOnly);
    for (QObject *popup : popups) {
        if (popup->inherits("QQuickDialog") && popup->property("visible").toBool() &&
            popup->property("title").toString() == title)
            return popup;
    }
    return nullptr;
}

void DialogModality::nameControlsLater() {
    QTimer::singleShot(0, this, [this] {
        if (m_dialog && m_dialog->property("visible").toBool())
            nameDialogControls(popupOf(m_dialog));
    });
}

void DialogModality::hold() {
    QObject *popup =
        m_dialog && m_dialog->property("visible").toBool() ? popupOf(m_dialog) : nullptr;
    if (popup) {
        popup->setProperty("modal", true);
        popup->setProperty("closePolicy", kCloseOnEscape);
        fitQtDialogToPalette(popup);
        nameDialogControls(popup);
    }
    const bool holding = popup != nullptr;
    if (m_holding != holding) {
        m_holding = holding;
        emit holdingChanged();
    }
}

} // namespace quorvel::app
