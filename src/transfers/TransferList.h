// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QUuid>

class QAbstractListModel;

namespace quorvel {

// What a transfer list is to the views that show it, whichever way its files go: the signals
// that say how the list changed, its size, and the edits the panels make.
//
// Each row signal is sent right after the change, with the row concerned, then tasksChanged().
class TransferList : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY tasksChanged)
    // Tasks queued or running, listed or not.
    Q_PROPERTY(int activeCount READ activeCount NOTIFY activeCountChanged)

public:
    enum class Direction { Download, Upload };
    Q_ENUM(Direction)

    using QObject::QObject;

    virtual Direction direction() const = 0;
    virtual int count() const = 0;
    virtual int activeCount() const = 0;

    // The task leaves the list; a transfer already running goes on unseen, one still waiting
    // is dropped.
    Q_INVOKABLE virtual void removeTask(const QUuid &id) = 0;
    // Every task that is not running leaves the list, the rest keep their order.
    Q_INVOKABLE virtual void clearTasks() = 0;
    // Stops a waiting or running transfer; a running one closes its connection at once. Its
    // task stays, as cancelled; finished tasks stay as they are. A cancelled download leaves no
    // file.
    Q_INVOKABLE virtual void cancelTask(const QUuid &id) = 0;
    // Every queued and running transfer, listed or not (quitting).
    Q_INVOKABLE virtual void cancelAll() = 0;

    // A list model of these tasks for views, owned by `parent`.
    virtual QAbstractListModel *createListModel(QObject *parent) = 0;

Q_SIGNALS:
    void taskAdded(int row);
    void taskChanged(int row);
    void taskRemoved(int row);
    void tasksChanged();
    void activeCountChanged();
};

} // namespace quorvel
