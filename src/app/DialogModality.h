// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>

namespace quorvel::app {

// Keeps a QtQuick.Dialogs file dialog modal when Qt draws it itself. Qt 6.4's own dialog is a
// popup in the window that ignores the dialog's `modality`: it is not modal, so a click outside
// reaches the window behind, and its default close policy rejects it on that click. The popup
// only exists once the dialog has been opened, so it is found and held on every opening; a
// dialog the platform gives is a window of its own and modal already, and is left alone. The
// popup's controls are named for screen readers on the way (nameDialogControls()).
class DialogModality : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The FileDialog (or FolderDialog) to hold.
    Q_PROPERTY(QObject *dialog READ dialog WRITE setDialog NOTIFY dialogChanged)
    // Whether the dialog showing now is Qt's own and is held modal.
    Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)

public:
    explicit DialogModality(QObject *parent = nullptr);

    QObject *dialog() const { return m_dialog; }
    void setDialog(QObject *dialog);
    bool holding() const { return m_holding; }

    // The popup that draws `dialog` in its window, or null when the platform draws it.
    static QObject *popupOf(const QObject *dialog);

signals:
    void dialogChanged();
    void holdingChanged();

private:
    // Slots: connected by name to the dialog's signals, whatever the dialog's class.
    Q_SLOT void hold();
    Q_SLOT void nameControlsLater();

    QPointer<QObject> m_dialog;
    QMetaObject::Connection m_visibleChanged;
    QMetaObject::Connection m_folderChanged;
    bool m_holding = false;
};

} // namespace quorvel::app
