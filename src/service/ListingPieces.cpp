// SPDX-License-Identifier: Apache-2.0
#include "service/FreshPages.h"
#include "service/ListingScan.h"
#include "service/ReplyBodyDecoder.h"
#include "service/ReplyPipeline.h"

#include "model/JsonReader.h"

#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

namespace {

// Text with spare bytes past its end, so that the JSON reader may parse any prefix in place.
struct TextBuffer {
    std::unique_ptr<char[]> bytes;
    qsizetype size = 0;
    qsizetype capacity = 0;

    void reserve(qsizetype wanted) {
        if (wanted <= capacity)
            return;
        wanted = qMax(wanted, capacity + capacity / 2);
        auto grown = std::make_unique_for_overwrite<char[]>(size_t(wanted + jsonPadding()));
        if (size > 0)
            std::memcpy(grown.get(), bytes.get(), size_t(size));
        bytes = std::move(grown);
        capacity = wanted;
    }
    char *data() const { return bytes.get(); }
};

// Buffers of pieces that have been read, for the cutter to decode the next pieces into: a
// listing of a million entries is some 800 pieces, and each of its own would be a fresh block
// of several hundred KB, mapped and faulted in anew whenever the allocator has handed the last
// one back to the system. The few that are in flight at a time are reused instead, still in
// cache. Shared by the threads of one listing.
class SpareBuffers {
public:
    // An empty buffer, with room left from an earlier piece when there is one.
    TextBuffer take() {
        std::lock_guard lock(m_mutex);
        if (m_spare.empty())
            return {};
        TextBuffer buffer = std::move(m_spare.back());
        m_spare.pop_back();
        buffer.size = 0;
        return buffer;
    }

    void give(TextBuffer buffer) {
        std::lock_guard lock(m_mutex);
        // Two threads keep at most a few pieces in flight; more would only hold memory.
        if (buffer.bytes && m_spare.size() < kKept)
            m_spare.push_back(std::move(buffer));
    }

private:
    static constexpr size_t kKept = 4;
    std::mutex m_mutex;
    std::vector<TextBuffer> m_spare;
};

// One run of `files` entries as the text of a JSON array.
struct Piece {
    int index = 0;
    TextBuffer text;
    qsizetype begin = 0; // the "[" that opens it
    qsizetype length = 0;
};

// Cuts the decoded text into pieces. Pieces end where entries meet ("},{"), a guess that the
// piece's own parse confirms: a cut inside a string or a nested array leaves a piece that is
// not valid JSON, and the reply is then read whole. Used by one thread at a time.
class PieceCutter {
public:
    PieceCutter(const QByteArray &body, int offset, qsizetype pieceSize, SpareBuffers &spare)
        : m_decoder(body, offset)
        , m_spare(spare)
        , m_pieceSize(pieceSize)
        , m_step(qMax<qsizetype>(pieceSize / 8, 256)) {
        m_current.reserve(pieceSize + pieceSize / 2 + m_step);
    }

    // Decodes until the next piece is cut; false when the reply cannot be read in pieces.
    bool next(std::vector<Piece> &ready);
    bool done() const { return m_done; }

    // Once done: the envelope's text with `files` left empty.
    QByteArray frame() const { return m_head + m_tail; }

private:
    bool finish(std::vector<Piece> &ready);
    Piece cut(qsizetype end);

    ReplyBodyDecoder m_decoder;
    SpareBuffers &m_spare;
    qsizetype m_pieceSize;
    qsizetype m_step;
    TextBuffer m_current;
    ListingHeadScanner m_headScanner;
    bool m_inEntries = false;
    bool m_done = false;
    qsizetype m_pieceBegin = 0;
    qsizetype m_searchFrom = 0;
    int m_pieces = 0;
    QByteArray m_head;
    QByteArray m_tail;
};

bool PieceCutter::next(std::vector<Piece> &ready) {
    for (;;) {
        m_current.reserve(m_current.size + m_step);
        const qsizetype from = m_current.size;
        m_current.size += m_decoder.read(m_current.data() + from, m_current.capacity - from);
        if (m_decoder.fault())
            return false;
        const char *text = m_current.data();
        if (!m_inEntries) {
            qsizetype at = 0;
            const auto result = m_headScanner.scan(text, from, m_current.size, at);
            if (result == ListingHeadScanner::Result::GiveUp)
                return false;
            if (result == ListingHeadScanner::Result::Found) {
                m_inEntries = true;
                m_head = QByteArray(text, at + 1);
                m_pieceBegin = at;
                m_searchFrom = at + m_pieceSize;
            } else if (m_current.size > 4 * m_pieceSize) {
                return false; // a head this long is no listing worth cutting
            }
        }
        if (m_inEntries) {
            const qsizetype comma =
                findEntryBoundary(text, qMax(m_searchFrom, m_pieceBegin), m_current.size);
            if (comma >= 0) {
                ready.push_back(cut(comma));
                return true;
            }
            // A boundary may straddle what is decoded next: look again from the last "}".
            m_searchFrom = qMax(m_searchFrom, lastBrace(text, m_searchFrom, m_current.size));
        }
        if (m_decoder.atEnd()) {
            if (!m_inEntries)
                return false;
            // Whatever is left is cut smaller, so that the pieces share out evenly and the last
            // one, which is scanned character by character for its end, is short.
            const qsizetype comma = findEntryBoundary(
                text, m_pieceBegin + qMax<qsizetype>(m_pieceSize / 16, 1), m_current.size);
            if (comma >= 0) {
                ready.push_back(cut(comma));
                return true;
            }
            return finish(ready);
        }
    }
}

// Ends the current piece at the "," at text[end], which becomes its "]"; the rest of the text
// moves to a new buffer that starts with the next piece's "[".
Piece PieceCutter::cut(qsizetype end) {
    Piece piece;
    piece.index = m_pieces++;
    piece.begin = m_pieceBegin;
    piece.length = end + 1 - m_pieceBegin;
    TextBuffer rest = m_spare.take();
    rest.reserve(m_pieceSize + m_pieceSize / 2 + m_step);
    const qsizetype remaining = m_current.size - (end + 1);
    rest.reserve(remaining + 1 + m_step);
    rest.data()[0] = '[';
    std::memcpy(rest.data() + 1, m_current.data() + end + 1, size_t(remaining));
    rest.size = remaining + 1;
    m_current.data()[end] = ']';
    piece.text = std::move(m_current);
    m_current = std::move(rest);
    m_pieceBegin = 0;
    m_searchFrom = m_pieceSize;
    return piece;
}

bool PieceCutter::finish(std::vector<Piece> &ready) {
    const qsizetype end = findArrayEnd(m_current.data(), m_pieceBegin + 1, m_current.size);
    if (end < 0)
        return false;
    m_tail = QByteArray(m_current.data() + end, m_current.size - end);
    Piece last;
    last.index = m_pieces++;
    last.begin = m_pieceBegin;
    last.length = end + 1 - m_pieceBegin;
    last.text = std::move(m_current);
    ready.push_back(std::move(last));
    m_done = true;
    return true;
}

// What the threads reading one listing share. The thread that holds the cutter decodes; the
// others read pieces meanwhile, so whoever is free does whatever is next.
struct ListingWork {
    ListingWork(const QByteArray &body, int offset, qsizetype pieceSize)
        : body(body)
        , cutter(this->body, offset, pieceSize, spare) {}

    QByteArray body; // a shared copy, so that the work never outlives its text
    SpareBuffers spare;
    PieceCutter cutter;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Piece> queue;
    bool cutting = false;
    // The cutter's own state belongs to the thread cutting; this is what the others may read.
    bool cutDone = false;
    int reading = 0;
    bool failed = false;
    // Entries go straight to their place in `files`, which is sized from the first piece;
    // pieces past what it has room for wait in `overflow` and are appended at the end.
    QList<FileInfo> files;
    std::vector<qsizetype> counts;  // by piece, once parsed; -1 before
    std::vector<qsizetype> offsets; // by piece, once all before it are parsed
    qsizetype counted = 0;
    std::map<int, QList<FileInfo>> overflow;
    // Declared after `files`, whose pages it touches, so that it stops first.
    PagesFaultedAhead faultingAhead;

    bool cuttingOver() const { return failed || cutDone; }

    // Reads pieces and cuts new ones until nothing is left to do; with `toTheEnd`, also waits
    // until every piece has been read.
    void run(bool toTheEnd) {
        std::unique_lock lock(mutex);
        for (;;) {
            // Cutting stays a piece ahead, so that a thread done reading never waits for the
            // other to finish cutting.
            if (!cuttingOver() && !cutting && queue.size() < 2) {
                cutting = true;
                lock.unlock();
                std::vector<Piece> cut;
                const bool ok = cutter.next(cut);
                const bool done = cutter.done();
                lock.lock();
                cutting = false;
                cutDone = done;
                if (!ok)
                    failed = true;
                for (auto &piece : cut)
                    queue.push_back(std::move(piece));
                changed.notify_all();
                continue;
            }
            if (!failed && !queue.empty()) {
                Piece piece = std::move(queue.front());
                queue.erase(queue.begin());
                ++reading;
                lock.unlock();
                const bool read =
                    readFileInfoPiece(piece.text.data() + piece.begin, piece.length,
                                      [&](qsizetype count) { return place(piece, count); });
                spare.give(std::move(piece.text));
                lock.lock();
                --reading;
                if (!read)
                    failed = true;
                changed.notify_all();
                continue;
            }
            const bool idle = !cutting && (failed || queue.empty()) && cuttingOver();
            if (idle && (!toTheEnd || reading == 0))
                return;
            changed.wait(lock);
        }
    }

    // Where the `count` entries of a parsed piece are to be read: once every piece before it
    // is parsed, its offset is known. Pieces are taken in order, so the earliest piece not yet
    // parsed is always in the hands of a thread that does not wait here.
    FileInfo *place(const Piece &piece, qsizetype count) {
        std::unique_lock lock(mutex);
        // Between pieces a "," stood where the next piece's "[" is: an empty piece after the
        // first means an array that ends in ",".
        if (piece.index > 0 && count == 0)
            failed = true;
        if (failed) {
            changed.notify_all();
            return nullptr;
        }
        if (piece.index == 0) {
            // The first piece tells how dense the entries are; room for a good deal more than
            // the whole body's worth costs only address space.
            const double perByte = double(count) / double(qMax<qsizetype>(piece.length, 1));
            const double expected = perByte * double(body.size()) * 0.75;
            files.reserve(qsizetype(expected * 1.25) + 16);
            // A million entries fill over 100 MB here, in fresh pages each time. With a core
            // to spare beyond the two reading, that one faults them in ahead of the readers,
            // as far as the entries are expected to reach.
            const size_t room = size_t(files.capacity()) * sizeof(FileInfo);
            adviseHugePages(files.data(), room);
            if (room >= kFreshlyMappedFrom && QThread::idealThreadCount() > 2)
                faultingAhead.start(files.data(), qMin(room, size_t(expected) * sizeof(FileInfo)));
        }
        if (size_t(piece.index) >= counts.size())
            counts.resize(size_t(piece.index) + 1, -1);
        counts[size_t(piece.index)] = count;
        while (offsets.size() < counts.size() && counts[offsets.size()] >= 0) {
            offsets.push_back(counted);
            counted += counts[offsets.size() - 1];
        }
        changed.notify_all();
        changed.wait(lock, [&] { return failed || size_t(piece.index) < offsets.size(); });
        if (failed)
            return nullptr;
        const qsizetype offset = offsets[size_t(piece.index)];
        if (offset + count > files.capacity()) {
            QList<FileInfo> &entries = overflow[piece.index];
            entries.resize(count);
            return entries.data();
        }
        // Growing within the reserved room moves nothing, so other threads may go on writing
        // to the entries they were given.
        if (files.size() < offset + count)
            files.resize(offset + count);
        return files.data() + offset;
    }
};

} // namespace

std::optional<ApiResponse<ViewAllData>> readListingInPieces(const QByteArray &body, int offset,
                                                            qsizetype pieceSize) {
    auto work = std::make_shared<ListingWork>(body, offset, qMax<qsizetype>(pieceSize, 64));
    // One more thread pays even on two cores: decoding and parsing overlap. The helper may
    // start late or never; the caller then does all the work itself.
    if (QThread::idealThreadCount() > 1)
        QThreadPool::globalInstance()->tryStart([work] { work->run(false); });
    work->run(true);
    // Before `files` leaves the work, and can grow or be freed.
    work->faultingAhead.stop();

    std::lock_guard lock(work->mutex);
    if (work->failed || !work->cutDone)
        return std::nullopt;
    for (auto &[index, entries] : work->overflow)
        work->files.append(std::move(entries));
    return readListingFrame(work->cutter.frame(), std::move(work->files));
}

} // namespace quorvel
