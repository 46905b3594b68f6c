// SPDX-License-Identifier: Apache-2.0
#include "QmlSaveDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace quorvel::app {

// Queues save, folder and replace questions and lets the view answer the front one. push()
// announces a request once it reaches the front; accept(), reject() and confirmReplace() settle it
// through answer() or answerConfirmation(), which pop it, announce the next and only then run the
// callback. A chosen file that exists is parked in m_replacing while its request stays at the
// front, so the replace question can still lead back to another choice.
QmlSaveDialog::QmlSaveDialog(QObject *parent)
    : QObject(parent) {}

QmlSaveDialog::~QmlSaveDialog() {
    // The queue is moved out first, so a callback that adds a request cannot disturb the loop.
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
    // A request behind others is announced later, when the one before it is popped.
    if (m_requests.size() == 1)
        frontChanged();
}

void QmlSaveDialog::frontChanged() {
    emit pendingChanged();
    // replacing() also depends on the front request's kind, so it can change along with the front.
    emit replacingChanged();
}

void QmlSaveDialog::chooseSaveLocation(const QString &suggestedName, Answer answer) {
    push({u"file"_s, suggestedName, std::move(answer), {}});
}

void QmlSaveDialog::chooseFolder(Answer answer) {
    push({u"folder"_s, {}, std::move(answer), {}});
}

void QmlSaveDialog::askReplace(const QString &path, Confirmation answer) {
    push({u"replace"_s, path, {}, std::move(answer)});
}

QString QmlSaveDialog::kind() const {
    return m_requests.empty() ? QString() : m_requests.front().kind;
}

QString QmlSaveDialog::suggestedName() const {
    // For a "replace" request the same field holds a full path, which must not show up as a
    // suggestion.
    return kind() == u"file"_s ? m_requests.front().suggestedName : QString();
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

bool QmlSaveDialog::replacing() const {
    // True for a parked file as well as for a front request that is itself a replace question.
    return !m_replacing.isEmpty() || kind() == u"replace"_s;
}

QString QmlSaveDialog::replacingName() const {
    if (kind() == u"replace"_s)
        return QFileInfo(m_requests.front().suggestedName).fileName();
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
    // "notes.txt" with the folder /home/u/docs becomes /home/u/docs/notes.txt; without a local
    // folder a relative name has no meaning and yields nothing.
    if (QDir::isRelativePath(path)) {
        if (!folder.isLocalFile())
            return std::nullopt;
        path = QDir(folder.toLocalFile()).filePath(path);
    }
    return QDir::cleanPath(path);
}

void QmlSaveDialog::accept(const QUrl &file, const QUrl &dialogFolder) {
    // A replace question is settled by confirmReplace() or reject(), never by a chosen file.
    if (m_requests.empty() || kind() == u"replace"_s)
        return;
    const auto path = localPath(file, dialogFolder.isEmpty() ? folder() : dialogFolder);
    if (kind() == u"folder"_s) {
        // Anything but an existing folder counts as cancelled.
        answer(path && QFileInfo(*path).isDir() ? path : std::nullopt);
        return;
    }
    // A folder is no place to write a file into: the user chooses again.
    if (path && QFileInfo(*path).isDir()) {
        emit chooseAgain();
        return;
    }
    // The request stays unanswered at the front until confirmReplace() or reject() decides.
    if (path && QFileInfo::exists(*path)) {
        m_replacing = *path;
        emit replacingChanged();
        return;
    }
    answer(path);
}

void QmlSaveDialog::confirmReplace(bool replace) {
    if (kind() == u"replace"_s) {
        answerConfirmation(replace);
        return;
    }
    if (m_replacing.isEmpty())
        return;
    // Emptied before the signal and the answer, so that the view reads no open question and the
    // next request inherits no path.
    const QString path = std::exchange(m_replacing, QString());
    emit replacingChanged();
    if (replace)
        answer(path);
    else
        emit chooseAgain();
}

void QmlSaveDialog::reject() {
    if (kind() == u"replace"_s) {
        answerConfirmation(false);
        return;
    }
    // Rejecting during the replace question drops the parked file and cancels the whole request,
    // unlike a declined confirmReplace(), which lets the user choose again.
    if (!m_replacing.isEmpty()) {
        m_replacing.clear();
        emit replacingChanged();
    }
    answer(std::nullopt);
}

void QmlSaveDialog::answer(std::optional<QString> path) {
    if (m_requests.empty())
        return;
    // Taken off the queue before its callback runs, so a callback may push a new request and have
    // it announced properly.
    Request request = std::move(m_requests.front());
    m_requests.pop_front();
    frontChanged();
    if (request.answer)
        request.answer(std::move(path));
    else if (request.confirmation)
        request.confirmation(false);
}

void QmlSaveDialog::answerConfirmation(bool yes) {
    if (m_requests.empty())
        return;
    Request request = std::move(m_requests.front());
    m_requests.pop_front();
    frontChanged();
    if (request.confirmation)
        request.confirmation(yes);
    else if (request.answer)
        request.answer(std::nullopt);
}

} // namespace quorvel::app
