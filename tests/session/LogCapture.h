// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace quorvel::testing {

// Collects every message logged while it lives, instead of printing them, so that a test can
// count warnings and check that no message carries a secret.
class LogCapture {
public:
    struct Entry {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QList<Entry> &entries() const { return m_entries; }
    QList<Entry> warnings() const;
    bool anyContains(const QString &text) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
};

} // namespace quorvel::testing
