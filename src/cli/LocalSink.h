// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/DownloadSink.h"

#include <QString>
#include <QTemporaryFile>

#include <memory>
#include <optional>

namespace quorvel::cli {

// Where a download's bytes go on this machine, and what may happen to a file already there.
struct LocalTarget {
    enum class Mode {
        StandardOutput, // as they arrive; nothing else is written there
        Replace,        // a file the user named: replaced atomically once the body is complete
        NoClobber,      // a file the user named that must not be replaced: refused if it exists
        FreeName,       // a name the service chose: never replaces, "name (1).ext" when taken
    };
    Mode mode = Mode::Replace;
    QString path;
};

// The bytes of one download on their way to a LocalTarget. Files are written beside the target
// under a temporary name and put in place only by commit(); discard() leaves no trace.
class LocalSink : public DownloadDestination {
public:
    explicit LocalSink(LocalTarget target);
    ~LocalSink() override;
    LocalSink(const LocalSink &) = delete;
    LocalSink &operator=(const LocalSink &) = delete;

    bool open() override;
    void reserve(qint64 expectedLength) override { m_expected = expectedLength; }
    bool write(const char *data, qint64 size) override;
    bool commit() override;
    void discard() override;

    // The length the reply announced (-1 before its headers or without one), and the bytes
    // written so far.
    qint64 expected() const { return m_expected; }
    qint64 written() const { return m_written; }

    // Where the bytes went (after commit, the name finally taken); empty for standard output.
    QString path() const;
    // commit() failed because NoClobber found a file in the way.
    bool refusedExisting() const { return m_refusedExisting; }
    MarkedText error() const override { return m_error; }

private:
    bool fail(const QString &what);
    bool placeWithoutReplacing();

    LocalTarget m_target;
    std::unique_ptr<DownloadSink> m_replacing;
    std::unique_ptr<QTemporaryFile> m_temporary;
    bool m_refusedExisting = false;
    qint64 m_expected = -1;
    qint64 m_written = 0;
    QString m_error;
};

} // namespace quorvel::cli
