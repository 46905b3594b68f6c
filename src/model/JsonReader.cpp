// SPDX-License-Identifier: Apache-2.0
#include "model/JsonReader.h"

#include "model/JsonMembers.h"

#include <algorithm>

namespace quorvel {

namespace json {

// Turns JSON text into the model's records, in three ways: a bare record, a whole reply envelope,
// or a listing delivered as array pieces plus a frame. Each way parses first, then lets Members
// find the named keys and the readRecordInto specialisations fill the targets, calling each other
// for nested records. Texts are copied into Qt strings while the parser is still alive, because
// parsed elements point into its memory. Small documents, nested payloads and pieces use separate
// per-thread parsers, so one can be read while another is in use.
constexpr std::array<std::string_view, 8> kFileInfoKeys = {
    "filename", "filesize", "modified", "shared", "token", "isfolder", "folder_shared", "files"};
constexpr std::array<std::string_view, 2> kDirectoryNodeKeys = {"name", "subdirs"};
constexpr std::array<std::string_view, 2> kStorageKeys = {"used", "remaining"};
constexpr std::array<std::string_view, 3> kListingKeys = {"files", "storage", "isempty"};
constexpr std::array<std::string_view, 1> kStructureKeys = {"structure"};
constexpr std::array<std::string_view, 1> kLoginKeys = {"token"};

template <> Outcome readRecordInto(element value, FileInfo &info) {
    if (value.type() != element_type::OBJECT)
        return notAnObject();
    // The numbers below are positions in the key array, so reordering or inserting a key there
    // means renumbering here.
    const Members<kFileInfoKeys> m{object(value)};
    QUORVEL_REQUIRED(m, 0, info.filename);
    QUORVEL_REQUIRED(m, 1, info.filesize);
    QUORVEL_REQUIRED(m, 2, info.modified);
    QUORVEL_REQUIRED(m, 3, info.shared);
    QUORVEL_OPTIONAL(m, 4, info.token);
    QUORVEL_REQUIRED(m, 5, info.isfolder);
    QUORVEL_OPTIONAL(m, 6, info.folder_shared);
    // Recurses through the list reader, which adds the index to a failure: a bad name in the third
    // child is reported as "files[2].filename".
    QUORVEL_OPTIONAL(m, 7, info.files);
    return {};
}

template <> Outcome readRecordInto(element value, DirectoryNode &node) {
    if (value.type() != element_type::OBJECT)
        return notAnObject();
    const Members<kDirectoryNodeKeys> m{object(value)};
    QUORVEL_REQUIRED(m, 0, node.name);
    // A missing or null member leaves subdirs absent, while [] gives an empty list, which keeps
    // the two cases apart.
    QUORVEL_OPTIONAL(m, 1, node.subdirs);
    return {};
}

template <> Outcome readRecordInto(element value, StorageInfo &storage) {
    if (value.type() != element_type::OBJECT)
        return notAnObject();
    const Members<kStorageKeys> m{object(value)};
    QUORVEL_REQUIRED(m, 0, storage.used);
    QUORVEL_REQUIRED(m, 1, storage.remaining);
    return {};
}

// The FileInfo and StorageInfo specialisations have to stand above this one, since C++ requires a
// specialisation to be declared before its first implicit use.
template <> Outcome readRecordInto(element value, ViewAllData &data) {
    if (value.type() != element_type::OBJECT)
        return notAnObject();
    const Members<kListingKeys> m{object(value)};
    // With no required member, even {} reads successfully and leaves all three absent.
    QUORVEL_OPTIONAL(m, 0, data.files);
    QUORVEL_OPTIONAL(m, 1, data.storage);
    QUORVEL_OPTIONAL(m, 2, data.isempty);
    return {};
}

template <> Outcome readRecordInto(element value, DirectoryStructure &data) {
    if (value.type() != element_type::OBJECT)
        return notAnObject();
    const Members<kStructureKeys> m{object(value)};
    QUORVEL_OPTIONAL(m, 0, data.structure);
    return {};
}

template <> Outcome readRecordInto(element value, LoginData &data) {
    if (value.type() != element_type::OBJECT)
        return notAnObject();
    const Members<kLoginKeys> m{object(value)};
    QUORVEL_OPTIONAL(m, 0, data.token);
    return {};
}

// Serves a string that is itself the payload; string members go through the readInto overload
// instead. The path stays empty because there is no member to name.
template <> Outcome readRecordInto(element value, QString &text) {
    if (value.type() != element_type::STRING)
        return Failure{QString(), QStringLiteral("a string")};
    text = textOf(std::string_view(value));
    return {};
}

#undef QUORVEL_REQUIRED
#undef QUORVEL_OPTIONAL

} // namespace json

using namespace json;

namespace {

template <typename T> JsonResult<T> readDocument(const char *data, size_t size, bool padded) {
    Document document;
    if (const auto error = document.parse(data, size, padded))
        return syntaxError(error);
    // The result owns its data, so it may outlive the document, whose parser memory the root still
    // points into.
    auto read = readValue<T>(document.root());
    if (!read)
        return JsonError{describe(read.error())};
    return std::move(read).value();
}

// The payload: read directly, else from JSON text inside a string, else absent.
template <typename T> std::optional<T> readPayload(element value) {
    if (value.is_null())
        return std::nullopt;
    // For a QString payload any JSON string succeeds here, so its text is never parsed as nested
    // JSON.
    if (auto direct = readValue<T>(value))
        return std::move(direct).value();
    // A payload of the wrong shape counts as absent rather than as an error, so the envelope's
    // status and message still reach the caller.
    if (value.type() != element_type::STRING)
        return std::nullopt;
    const std::string_view text(value);
    // The nested document must not reuse the outer document's parser, which is still in use.
    simdjson::dom::parser own;
    simdjson::dom::parser *parser = &own;
    // Small texts share a per-thread parser; a larger one uses the local parser, whose memory is
    // freed on return.
    if (text.size() <= kReusedParserLimit) {
        thread_local simdjson::dom::parser nested;
        parser = &nested;
    }
    simdjson::dom::element root;
    // The text is a view into the outer parser's buffer with no padding promised, so simdjson is
    // told to make a padded copy when it needs one.
    if (parser->parse(text.data(), text.size(), true).get(root))
        return std::nullopt;
    if (auto nested = readValue<T>(root))
        return std::move(nested).value();
    return std::nullopt;
}

constexpr std::array<std::string_view, 4> kEnvelopeKeys = {"status", "errMsg", "token", "data"};

// The envelope's members around its payload, which `readData` reads from the `data` member.
template <typename T, typename ReadData>
JsonResult<ApiResponse<T>> readEnvelopeObject(element root, ReadData &&readData) {
    if (root.type() != element_type::OBJECT)
        return JsonError{QStringLiteral("JSON: the reply is not an object")};

    const Members<kEnvelopeKeys> m{object(root)};
    constexpr const auto &keys = kEnvelopeKeys;
    ApiResponse<T> response;

    // Tests presence rather than has(), so a null status is accepted and falls through to false
    // below, as a number would: "status": 1 reads as false.
    if (!m.present[0])
        return JsonError{QStringLiteral("JSON: member \"status\" is missing")};
    const element status = m.values[0];
    if (status.type() == element_type::BOOL)
        response.status = StatusValue(bool(status));
    else if (status.type() == element_type::STRING)
        response.status = StatusValue(textOf(std::string_view(status)));
    else
        response.status = StatusValue(false);

    // Null or missing leaves the member absent, but any other non-string fails the whole envelope,
    // unlike a payload that does not read.
    for (size_t i : {size_t(1), size_t(2)}) {
        if (!m.has(i))
            continue;
        QString text;
        if (auto failure = readInto(m.values[i], keys[i], text))
            return JsonError{describe(*failure)};
        (i == 1 ? response.errMsg : response.token) = std::move(text);
    }

    // A null payload is also handed over, leaving readData to decide what it means.
    if (m.present[3])
        response.data = readData(m.values[3]);
    return response;
}

template <typename T>
JsonResult<ApiResponse<T>> readEnvelope(const char *data, size_t size, bool padded) {
    Document document;
    if (const auto error = document.parse(data, size, padded))
        return syntaxError(error);
    return readEnvelopeObject<T>(document.root(),
                                 [](element value) { return readPayload<T>(value); });
}

// A piece's entries sit two levels less deep than in the whole envelope (below its root
// object, `data` object and `files` array rather than below the piece's array). One more level
// of margin keeps a piece from ever reading where the whole text would not.
constexpr size_t kPieceMaxDepth = simdjson::DEFAULT_MAX_DEPTH - 3;
// 2 MiB, the least capacity allocated, so pieces up to that size do not make the parser grow.
constexpr size_t kPieceParserCapacity = size_t(2) << 20;

} // namespace

// Reads one array of entries straight into storage that the caller supplies. place is called once
// with the exact element count and must return room for that many constructed entries; null stops
// the read. This holds for an empty array too, where the count is 0.
bool readFileInfoPiece(const char *data, qsizetype size,
                       const std::function<FileInfo *(qsizetype count)> &place) {
    thread_local simdjson::dom::parser parser;
    const auto length = size_t(size);
    // A new parser has simdjson's default depth, so the first call on each thread allocates here;
    // later calls do so just for a piece beyond the capacity.
    if (parser.max_depth() != kPieceMaxDepth || parser.capacity() < length) {
        if (parser.allocate(std::max(length, kPieceParserCapacity), kPieceMaxDepth))
            return false;
    }
    element root;
    // The false means no padded copy is made: the caller's buffer must have jsonPadding() readable
    // bytes after the piece.
    if (parser.parse(data, length, false).get(root) || root.type() != element_type::ARRAY)
        return false;
    const simdjson::dom::array array(root);
    FileInfo *entry = place(qsizetype(countOf(array)));
    if (!entry)
        return false;
    TextBlocks blocks(size);
    // Makes textOf cut the names from blocks. Declared after blocks, so the scope ends before they
    // are destroyed.
    const TextBlocks::Scope scope(blocks);
    for (element item : array) {
        // Entries before the failing one are already written, so after false the caller must not
        // use the storage.
        if (readRecordInto(item, *entry++))
            return false;
    }
    return true;
}

// Joins a reply whose files array was left empty with the entries read separately. For
// {"status":true,"data":{"files":[],"isempty":false}} the result has that status and isempty, and
// the passed list as its files. A frame of any other shape gives nothing.
std::optional<ApiResponse<ViewAllData>> readListingFrame(const QByteArray &frame,
                                                         QList<FileInfo> files) {
    Document document;
    if (document.parse(frame.constData(), size_t(frame.size()), hasPadding(frame)))
        return std::nullopt;
    const element root = document.root();
    // Members would silently take the last of several "data" members, so exactly one is required;
    // the same goes for "files" below.
    if (root.type() != element_type::OBJECT || countKey(object(root), "data") != 1)
        return std::nullopt;
    // An absent payload is a valid result for readEnvelopeObject, so this flag is what tells a
    // rejected payload from a joined one.
    bool decisive = false;
    auto envelope = readEnvelopeObject<ViewAllData>(root, [&](element value) {
        std::optional<ViewAllData> data;
        if (value.type() != element_type::OBJECT || countKey(object(value), "files") != 1)
            return data;
        element emptyFiles;
        if (object(value)["files"].get(emptyFiles) || emptyFiles.type() != element_type::ARRAY ||
            simdjson::dom::array(emptyFiles).size() != 0)
            return data;
        auto read = readValue<ViewAllData>(value);
        if (!read)
            return data;
        decisive = true;
        data = std::move(read).value();
        // Moved in only after every check on the payload has passed, replacing the empty list just
        // read.
        data->files = std::move(files);
        return data;
    });
    if (!envelope || !decisive)
        return std::nullopt;
    return std::move(envelope).value();
}

qsizetype jsonPadding() {
    return qsizetype(simdjson::SIMDJSON_PADDING);
}

// Padding is looked for in the array's spare capacity; when there is too little, the parser makes
// its own padded copy.
template <typename T> JsonResult<T> readRecord(const QByteArray &json) {
    return readDocument<T>(json.constData(), size_t(json.size()), hasPadding(json));
}

template <typename T> JsonResult<ApiResponse<T>> readApiResponse(const QByteArray &json) {
    return readEnvelope<T>(json.constData(), size_t(json.size()), hasPadding(json));
}

// The templates are defined in this source, so other sources can link only to the types listed
// here. A new record type needs a readRecordInto specialisation and a line below.
template JsonResult<FileInfo> readRecord<FileInfo>(const QByteArray &);
template JsonResult<DirectoryNode> readRecord<DirectoryNode>(const QByteArray &);
template JsonResult<StorageInfo> readRecord<StorageInfo>(const QByteArray &);
template JsonResult<ViewAllData> readRecord<ViewAllData>(const QByteArray &);
template JsonResult<DirectoryStructure> readRecord<DirectoryStructure>(const QByteArray &);
template JsonResult<LoginData> readRecord<LoginData>(const QByteArray &);

template JsonResult<ApiResponse<QString>> readApiResponse<QString>(const QByteArray &);
template JsonResult<ApiResponse<ViewAllData>> readApiResponse<ViewAllData>(const QByteArray &);
template JsonResult<ApiResponse<DirectoryStructure>>
readApiResponse<DirectoryStructure>(const QByteArray &);
template JsonResult<ApiResponse<LoginData>> readApiResponse<LoginData>(const QByteArray &);

} // namespace quorvel
