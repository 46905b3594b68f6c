// SPDX-License-Identifier: Apache-2.0
#include "LogCapture.h"

namespace quorvel::testing {

namespace {
// Routes Qt's log messages into the one living capture. Qt's message handler is a plain function
// with no object attached, so handle() finds its target through this pointer. Captures therefore
// cannot nest, and the destructor reinstates the earlier handler.
LogCapture *g_active = nullptr;
}

LogCapture::LogCapture() {
    Q_ASSERT(!g_active);
    g_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (g_active)
        g_active->m_entries.append({type, QString::fromUtf8(context.category), text});
}

QList<LogCapture::Entry> LogCapture::warnings() const {
    QList<Entry> found;
    for (const Entry &entry : m_entries) {
        // Debug, info and fatal messages are not counted here.
        if (entry.type == QtWarningMsg || entry.type == QtCriticalMsg)
            found.append(entry);
    }
    return found;
}

bool LogCapture::anyContains(const QString &text) const {
    for (const Entry &entry : m_entries) {
        if (entry.text.contains(text))
            return true;
    }
    return false;
}

} // namespace quorvel::testing
