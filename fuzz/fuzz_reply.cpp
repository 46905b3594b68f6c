// SPDX-License-Identifier: Apache-2.0
// Fuzz target for the reply pipeline. Each input is taken two ways: as a reply body (through
// the whole pipeline, for every payload type) and as the JSON text inside one (read directly,
// and scrambled into a body whose listing path must agree with the whole-body reading).
#include "model/JsonReader.h"
#include "model/Payloads.h"
#include "service/ReplyPipeline.h"
#include "servicewire/ScrambledReply.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quorvel;

namespace {

constexpr int kOffset = 3;
// Small pieces, so that short inputs are cut into several.
constexpr qsizetype kTinyPieces = 64;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz_reply: %s\n", what);
    std::abort();
}

template <typename T>
bool sameOutcome(const Expected<ApiResponse<T>, ServiceError> &a,
                 const Expected<ApiResponse<T>, ServiceError> &b) {
    if (a.hasValue() != b.hasValue())
        return false;
    if (a.hasValue())
        return *a == *b;
    return a.error().kind == b.error().kind && a.error().description == b.error().description;
}

// The body decoding by its definition, one step at a time: strict UTF-8, unscrambling, the
// base64 alphabet only, then strict base64. Empty when the body does not decode.
std::optional<QByteArray> referenceDecode(const QByteArray &body, int offset) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    if (utf8.hasError())
        return std::nullopt;
    QByteArray base64;
    for (char32_t v : text.toUcs4()) {
        const char32_t down = v - char32_t(offset);
        if (v >= char32_t(offset) && !(down >= 0xD800 && down <= 0xDFFF))
            v = down;
        if ((v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') || (v >= '0' && v <= '9') ||
            v == '+' || v == '/' || v == '=')
            base64 += char(v);
    }
    if (base64.size() % 4 != 0)
        return std::nullopt;
    const qsizetype firstPad = base64.indexOf('=');
    if (firstPad >= 0 &&
        (firstPad < base64.size() - 2 || base64.count('=') != base64.size() - firstPad))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// Reading a listing in pieces may give up, but never give another result than reading whole.
void checkListing(const QByteArray &body) {
    const auto whole = decodeWholeReply<ViewAllData>(body, kOffset);
    const auto pieces = readListingInPieces(body, kOffset, kTinyPieces);
    if (pieces && !(whole && *whole == *pieces))
        fail("the listing read in pieces differs from the listing read whole");
    if (!sameOutcome(decodeListingReply(body, kOffset, kTinyPieces), whole))
        fail("the listing pipeline differs from the listing read whole");
}

void checkBody(const QByteArray &body) {
    const auto bytes = unscrambleReplyBody(body, kOffset);
    const auto expected = referenceDecode(body, kOffset);
    if (bytes.hasValue() != expected.has_value())
        fail("the body decodes where its definition says it does not, or the other way round");
    if (bytes && *bytes != *expected)
        fail("the body decodes to other bytes than its definition gives");
    if (!bytes && bytes.error().kind != ServiceError::Kind::CannotDecodeRawData)
        fail("a body that does not decode fails with another kind of error");

    (void)decodeReply<QString>(body, kOffset);
    (void)decodeReply<DirectoryStructure>(body, kOffset);
    (void)decodeReply<LoginData>(body, kOffset);
    checkListing(body);
}

void checkJson(const QByteArray &json) {
    (void)readApiResponse<QString>(json);
    (void)readApiResponse<DirectoryStructure>(json);
    (void)readApiResponse<LoginData>(json);
    (void)readApiResponse<ViewAllData>(json);
    (void)readRecord<FileInfo>(json);
    (void)readRecord<DirectoryNode>(json);

    const QByteArray body = scrambleReply(json, kOffset, 76);
    const auto bytes = unscrambleReplyBody(body, kOffset);
    if (!bytes || *bytes != json)
        fail("a scrambled reply does not decode back to its JSON");
    checkListing(body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    checkBody(input);
    checkJson(input);
    return 0;
}
