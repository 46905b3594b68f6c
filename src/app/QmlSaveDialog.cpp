#include "QmlSaveDialog.h"

#include <QDir>
#include <QFileInfo>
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

QString QmlSaveDialog::replacingName() const {
    return QFileInfo(m_replacing).fileName();
}

std::optional<QString> QmlSaveDialog::localPath(const QUrl &file, const QUrl &folder) {
    QString path;
    if (file.isLocalFile())
        path = file.toLocalFile();
    else if (file.scheme().isEmpty())
        path = file.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return std::nullopt;
    if (QDir::isRelativePath(path)) {
        if (!folder.isLocalFile())
            return std::nullopt;
        path = QDir(folder.toLocalFile()).filePath(path);
    }
    return QDir::cleanPath(path);
}

void QmlSaveDialog::accept(const QUrl &file, const QUrl &dialogFolder) {
    if (m_requests.empty())
        return;
    const auto path = localPath(file, dialogFolder.isEmpty() ? folder() : dialogFolder);
    // A folder is no place to write a file into: the user chooses again.
    if (path && QFileInfo(*path).isDir()) {
        emit chooseAgain();
        return;
    }
    if (path && QFileInfo::exists(*path)) {
        m_replacing = *path;
        emit replacingChanged();
        return;
    }
    answer(path);
}

void QmlSaveDialog::confirmReplace(bool replace) {
    if (m_replacing.isEmpty())
        return;
    const QString path = std::exchange(m_replacing, QString());
    emit replacingChanged();
    if (replace)
        answer(path);
    else
        emit chooseAgain();
}

void QmlSaveDialog::reject() {
    if (!m_replacing.isEmpty()) {
        m_replacing.clear();
        emit replacingChanged();
    }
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
