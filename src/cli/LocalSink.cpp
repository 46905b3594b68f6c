// SPDX-License-Identifier: Apache-2.0
#include "cli/LocalSink.h"

#include "cli/NextFreeName.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

QString systemError(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

// Puts `from` at `to` unless something is there; errno is EEXIST when something is.
bool renameNoReplace(const QByteArray &from, const QByteArray &to) {
    // The kernel checks and renames in one step, so no other program can take the name in between,
    // as it could after a separate existence test.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two codes lead to the fallback. Any other, EEXIST included, is left in errno for
    // the caller, which uses it to choose between a new name and giving up.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link also fails when the name is taken.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// The mask can be read only by setting a new one, so it is put back at once. A mask of 022 gives
// 0644.
mode_t creationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

LocalSink::LocalSink(LocalTarget target)
    : m_target(std::move(target)) {}

// A sink dropped before commit() leaves no partial file; after a successful commit there is
// nothing left to discard.
LocalSink::~LocalSink() {
    discard();
}

// For FreeName the final name is known only after commit(), which may replace the path asked for.
QString LocalSink::path() const {
    return m_target.mode == LocalTarget::Mode::StandardOutput ? QString() : m_target.path;
}

bool LocalSink::fail(const QString &what) {
    // The first error is kept, since later ones tend to follow from it. It is stored before
    // discard() destroys the sinks the text comes from.
    if (m_error.isEmpty())
        m_error = what;
    discard();
    return false;
}

bool LocalSink::open() {
    switch (m_target.mode) {
    case LocalTarget::Mode::StandardOutput:
        return true;
    case LocalTarget::Mode::Replace:
        m_replacing = std::make_unique<DownloadSink>(m_target.path);
        if (!m_replacing->open())
            return fail(m_replacing->error().source);
        return true;
    case LocalTarget::Mode::NoClobber:
    case LocalTarget::Mode::FreeName:
        break;
    }
    // The temporary file goes into the target's own folder, because neither a rename nor a hard
    // link works across file systems. For a.txt it is named .a.txt. plus six random characters and
    // .part. Whether the target exists is settled only in commit().
    const QFileInfo info(m_target.path);
    m_temporary = std::make_unique<QTemporaryFile>(
        info.absoluteDir().filePath(u"."_s + info.fileName() + u".XXXXXX.part"_s));
    if (!m_temporary->open())
        return fail(u"The file \"%1\" could not be written: %2"_s.arg(
            QDir::toNativeSeparators(m_target.path), m_temporary->errorString()));
    return true;
}

// Needs a successful open() and no failure since: the destination is chosen by which sink is set,
// and with neither set the bytes go to standard output.
bool LocalSink::write(const char *data, qint64 size) {
    m_written += size;
    if (m_replacing) {
        if (!m_replacing->write(data, size))
            return fail(m_replacing->error().source);
        return true;
    }
    if (m_temporary) {
        if (m_temporary->write(data, size) != size)
            return fail(u"The file \"%1\" could not be written: %2"_s.arg(
                QDir::toNativeSeparators(m_target.path), m_temporary->errorString()));
        return true;
    }
    // Standard output: every byte, through short writes and signals.
    while (size > 0) {
        // The call may take fewer bytes than offered. If it takes 4 of 10, the pointer moves on by
        // 4 and the loop offers the other 6.
        const ssize_t written = ::write(STDOUT_FILENO, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(u"standard output: "_s + systemError(errno));
        }
        data += written;
        size -= written;
    }
    return true;
}

bool LocalSink::commit() {
    if (m_replacing) {
        if (!m_replacing->commit())
            return fail(m_replacing->error().source);
        m_replacing.reset();
        return true;
    }
    // With no sink left, only standard output counts as committed; a sink that was never opened or
    // has failed reports false.
    if (!m_temporary)
        return m_target.mode == LocalTarget::Mode::StandardOutput;
    return placeWithoutReplacing();
}

bool LocalSink::placeWithoutReplacing() {
    // Buffered bytes must reach the file before it gets its final name, or a full disk would show
    // up only after an incomplete file was in place.
    if (!m_temporary->flush())
        return fail(m_temporary->errorString());
    // A temporary file is private to its owner; the download is an ordinary new file.
    ::fchmod(m_temporary->handle(), creationMode());
    const QByteArray from = QFile::encodeName(m_temporary->fileName());
    const QFileInfo wanted(m_target.path);
    QString path = m_target.path;
    // The name was free when the download started; another program may have taken it since.
    while (!renameNoReplace(from, QFile::encodeName(path))) {
        if (errno != EEXIST)
            return fail(u"The file \"%1\" could not be written: %2"_s.arg(
                QDir::toNativeSeparators(path), systemError(errno)));
        if (m_target.mode == LocalTarget::Mode::NoClobber) {
            // Set apart from the message, so that a refusal can be told from a write error.
            m_refusedExisting = true;
            return fail(
                u"\"%1\" exists; --no-clobber keeps it"_s.arg(QDir::toNativeSeparators(path)));
        }
        // Each retry derives its name from the one first asked for, not from the last one tried.
        // The new name may be taken in its turn before the rename, and then the loop runs again.
        const QDir folder = wanted.absoluteDir();
        path = wanted.dir().filePath(nextFreeName(wanted.fileName(), [&folder](const QString &n) {
            return QFileInfo::exists(folder.filePath(n));
        }));
    }
    // The file now has its final name, so the temporary object must give up its claim to delete it
    // before it is destroyed.
    m_temporary->setAutoRemove(false);
    m_temporary.reset();
    m_target.path = path;
    return true;
}

// Can be called repeatedly and with nothing open, since both pointers are left null; fail() and
// the destructor rely on that.
void LocalSink::discard() {
    if (m_replacing)
        m_replacing->discard();
    m_replacing.reset();
    // Removes the temporary file unless it has been put in place.
    m_temporary.reset();
}

} // namespace quorvel::cli
