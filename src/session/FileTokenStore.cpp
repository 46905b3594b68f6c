// SPDX-License-Identifier: Apache-2.0
#include "session/FileTokenStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Stores the token as the whole content of one file and reports failures as Io errors that name
// the path. The work sits in readNow, writeNow and removeNow, which finish before they return; the
// asynchronous calls run them at once and only queue the result. A write first makes sure the
// folder exists, then goes through a temporary file that replaces the target on commit.
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
// The execute bit is what lets the owner enter the folder and open files in it.
constexpr QFile::Permissions kOwnerOnlyFolder =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

TokenStoreError ioError(const QString &what, const QString &path, const QString &why) {
    return {TokenStoreError::Kind::Io, u"%1 %2: %3"_s.arg(what, path, why)};
}

} // namespace

FileTokenStore::FileTokenStore(QString filePath, QObject *parent)
    : TokenStore(parent)
    , m_filePath(std::move(filePath)) {}

QString FileTokenStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/quorvel/session-token"_s;
}

// Three outcomes stay apart: no file gives an empty optional, a readable file gives its text, and
// a failed open or read gives an error.
TokenRead FileTokenStore::readNow() const {
    QFile file(m_filePath);
    if (!file.exists())
        return std::optional<QString>();
    if (!file.open(QIODevice::ReadOnly))
        return ioError(u"Cannot read"_s, m_filePath, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ioError(u"Cannot read"_s, m_filePath, file.errorString());
    // An empty file is an empty token, which must not read back as "nothing stored".
    QString token = bytes.isEmpty() ? u""_s : QString::fromUtf8(bytes);
    return std::optional<QString>(std::move(token));
}

// Makes the last folder owner-only; a folder that already exists keeps the permissions it has.
TokenWrite FileTokenStore::ensureFolder() const {
    const QFileInfo info(m_filePath);
    QDir folder = info.absoluteDir();
    if (folder.exists())
        return std::monostate();
    // For ~/.config/quorvel/session-token, folderPath ends in .config/quorvel and parentPath in
    // .config. mkdir makes a single level, so mkpath has to supply the parents first, with default
    // permissions.
    const QString folderPath = folder.absolutePath();
    const QString parentPath = QFileInfo(folderPath).absolutePath();
    if (!QDir().mkpath(parentPath))
        return ioError(u"Cannot create"_s, parentPath, u"mkpath failed"_s);
    // Created owner-only in one step, so there is no moment at which others can list it.
    if (!QDir().mkdir(folderPath, kOwnerOnlyFolder) && !QFileInfo(folderPath).isDir())
        return ioError(u"Cannot create"_s, folderPath, u"mkdir failed"_s);
    return std::monostate();
}

// Until commit succeeds the target keeps its former content, so a write that fails on the way does
// not cost the token already stored.
TokenWrite FileTokenStore::writeNow(const QString &token) {
    if (TokenWrite folder = ensureFolder(); !folder)
        return folder;
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return ioError(u"Cannot write"_s, m_filePath, file.errorString());
    // QSaveFile creates a new file as 0666 minus the umask and copies the mode of an existing
    // one; narrow it before the secret goes in.
    if (!file.setPermissions(kOwnerOnlyFile)) {
        file.cancelWriting();
        return ioError(u"Cannot restrict"_s, m_filePath, file.errorString());
    }
    // The count compared is in bytes, not characters: "é" is one character but two bytes in UTF-8.
    const QByteArray bytes = token.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return ioError(u"Cannot write"_s, m_filePath, file.errorString());
    return std::monostate();
}

// A file that is already absent counts as removed, so repeating the call succeeds.
TokenWrite FileTokenStore::removeNow() {
    QFile file(m_filePath);
    if (!file.exists() || file.remove())
        return std::monostate();
    return ioError(u"Cannot remove"_s, m_filePath, file.errorString());
}

// readNow runs as an argument, before deliver is entered, so the file is read during this call and
// operations take effect in the order they are issued.
void FileTokenStore::read(QObject *context, ReadHandler done) {
    deliver(guardFor(context), std::move(done), readNow());
}

void FileTokenStore::write(const QString &token, QObject *context, WriteHandler done) {
    deliver(guardFor(context), std::move(done), writeNow(token));
}

void FileTokenStore::remove(QObject *context, WriteHandler done) {
    deliver(guardFor(context), std::move(done), removeNow());
}

} // namespace quorvel
