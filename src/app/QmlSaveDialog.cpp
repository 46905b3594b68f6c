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
        if (request.confirmation)
            request.confirmation(false);
    }
}

void QmlSaveDialog::push(Request request) {
    m_requests.push_back(std::move(request));
    if (m_requests.size() == 1)
        emit pendingChanged();
}

void QmlSaveDialog::chooseSaveLocation(const QString &suggestedName, Answer answer) {
    push({QStringLiteral("file"), suggestedName, std::move(answer), {}});
}

void QmlSaveDialog::chooseFolder(Answer answer) {
    push({QStringLiteral("folder"), {}, std::move(answer), {}});
}

void QmlSaveDialog::confirmReplace(const QString &path, Confirmation answer) {
    push({QStringLiteral("replace"), path, {}, std::move(answer)});
}

QString QmlSaveDialog::kind() const {
    return m_requests.empty() ? QString() : m_requests.front().kind;
}

QString QmlSaveDialog::replacePath() const {
    return kind() == QLatin1String("replace") ? m_requests.front().suggestedName : QString();
}

QString QmlSaveDialog::suggestedName() const {
    return kind() == QLatin1String("file") ? m_requests.front().suggestedName : QString();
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

void QmlSaveDialog::confirm(bool replace) {
    if (m_requests.empty())
        return;
    Request request = std::move(m_requests.front());
    m_requests.pop_front();
    emit pendingChanged();
    if (request.confirmation)
        request.confirmation(replace);
    else if (request.answer)
        request.answer(std::nullopt);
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
    else if (request.confirmation)
        request.confirmation(false);
}

} // namespace quorvel::app
