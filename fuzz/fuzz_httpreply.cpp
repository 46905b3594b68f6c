// Fuzz target for the upload's HTTP reply reader. Each input is read as the bytes of a
// connection three ways: whole, one byte at a time, and cut where its first byte says. All three
// must end alike (state, status, body, and whether a close completes it), since the network may
// cut a reply anywhere; a completed body never exceeds the limit.
#include "service/HttpReplyReader.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quorvel;

namespace {

// Small, so that short inputs reach the limit too.
constexpr qint64 kMaxBody = 512;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz_httpreply: %s\n", what);
    std::abort();
}

struct Outcome {
    HttpReplyReader::State open;   // before the close
    HttpReplyReader::State closed; // after it
    int status;
    QByteArray body;

    bool operator==(const Outcome &) const = default;
};

Outcome read(const QByteArray &wire, qsizetype pieceSize) {
    HttpReplyReader reader(kMaxBody);
    for (qsizetype at = 0; at < wire.size(); at += pieceSize)
        reader.feed(QByteArrayView(wire).sliced(at, qMin(pieceSize, wire.size() - at)));
    const HttpReplyReader::State open = reader.state();
    const HttpReplyReader::State closed = reader.finish();
    if (closed == HttpReplyReader::State::Failed && reader.failure().isEmpty())
        fail("a failure without a reason");
    if (reader.body().size() > kMaxBody)
        fail("a body over the limit");
    const bool complete = closed == HttpReplyReader::State::Complete;
    return {open, closed, complete ? reader.statusCode() : 0,
            complete ? reader.body() : QByteArray()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray wire(reinterpret_cast<const char *>(data), qsizetype(size));
    const Outcome whole = read(wire, qMax<qsizetype>(1, wire.size()));
    if (!(read(wire, 1) == whole))
        fail("byte by byte differs from whole");
    const qsizetype cut = wire.isEmpty() ? 1 : 1 + static_cast<unsigned char>(wire.at(0)) % 97;
    if (!(read(wire, cut) == whole))
        fail("pieces differ from whole");
    return 0;
}
