#include "QmlSaveDialog.h"

#include <QDir>
#include <QStandardPaths>

namespace quorvel::app {

QmlSaveDialog::QmlSaveDialog(QObject *parent)
    : QObject(parent) {}

QmlSaveDialog::~QmlSaveDialog() {
    auto requests = std::move(m_requests);
    for (auto &request : requests) {
        if (request.answer)
            request.answer(std::nullopt);
    }
}

void QmlSaveDialog::chooseSaveLocation(const QString &suggestedName, Answer answer) {
    m_requests.push_back({suggestedName, std::move(answer)});
    if (m_requests.size() == 1)
        emit pendingChanged();
}

QString QmlSaveDialog::suggestedName() const {
    return m_requests.empty() ? QString() : m_requests.front().suggestedName;
}

QUrl QmlSaveDialog::folder() const {
    // A download folder that was never made would leave the suggested file unwritable.
    QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (path.isEmpty() || !QDir(path).exists())
        path = QDir::homePath();
    return QUrl::fromLocalFile(path);
}

QUrl QmlSaveDialog::suggestedFile() const {
    if (m_requests.empty())
        return {};
    return QUrl::fromLocalFile(QDir(folder().toLocalFile()).filePath(suggestedName()));
}

void QmlSaveDialog::accept(const QUrl &file) {
    answer(file.isLocalFile() ? std::optional(file.toLocalFile()) : std::nullopt);
}

void QmlSaveDialog::reject() {
    answer(std::nullopt);
}

void QmlSaveDialog::answer(std::optional<QString> path) {
    if (m_requests.empty())
        return;
    Request request = std::move(m_requests.front());
    m_requests.pop_front();
    // The next request shows as a fresh dialog: the view sees pending fall and rise again.
    emit pendingChanged();
    if (request.answer)
        request.answer(std::move(path));
}

} // namespace quorvel::app
