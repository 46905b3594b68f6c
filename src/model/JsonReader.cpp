#include "model/JsonReader.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quorvel {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// Documents larger than this get a parser of their own, so that the memory a huge listing
// needed is given back as soon as it has been read.
constexpr size_t kReusedParserLimit = 1 << 20;

struct Failure {
    QString path;
    QString expected;
};

template <typename T> using Read = Expected<T, Failure>;

Failure failAt(std::string_view key, QString expected) {
    return Failure{QString::fromLatin1(key.data(), qsizetype(key.size())), std::move(expected)};
}

// Kept out of line, so that the readers around it stay small enough to inline.
[[gnu::cold, gnu::noinline]] Failure mismatch(std::string_view key, const char *expected) {
    return failAt(key, QString::fromLatin1(expected));
}

// Adds the enclosing member's name in front of a nested failure's path.
Failure within(const QString &outer, Failure inner) {
    if (inner.path.isEmpty())
        inner.path = outer;
    else if (inner.path.startsWith(u'['))
        inner.path = outer + inner.path;
    else
        inner.path = outer + u'.' + inner.path;
    return inner;
}

QString textOf(std::string_view view) {
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// The members of one object that a record names (`Keys`), found in one pass over the object.
template <const auto &Keys> struct Members {
    static constexpr size_t N = std::tuple_size_v<std::remove_cvref_t<decltype(Keys)>>;
    static constexpr const auto &keys = Keys;
    std::array<element, N> values;
    std::array<bool, N> present{};
    std::array<bool, N> nonNull{};

    explicit Members(object obj) {
        for (auto field : obj) {
            const size_t i = indexOf(field.key, std::make_index_sequence<N>());
            if (i < N) {
                values[i] = field.value;
                present[i] = true; // a repeated key: the last one counts
                nonNull[i] = !field.value.is_null();
            }
        }
    }

    // Present with a value other than null.
    bool has(size_t i) const { return nonNull[i]; }

private:
    // Unrolled, so that each comparison has a constant length the compiler can inline.
    template <size_t... I> static size_t indexOf(std::string_view key, std::index_sequence<I...>) {
        size_t found = N;
        (void)((matches<I>(key) ? (found = I, true) : false) || ...);
        return found;
    }
    template <size_t I> static bool matches(std::string_view key) {
        constexpr std::string_view name = Keys[I];
        return key.size() == name.size() && std::memcmp(key.data(), name.data(), name.size()) == 0;
    }
};

size_t countKey(object obj, std::string_view key) {
    size_t count = 0;
    for (auto field : obj)
        count += field.key == key;
    return count;
}

// Readers fill their target in place (listings hold many entries) and give nothing, or say
// why the value does not read. A target is only meant to be used when its reader succeeded.
using Outcome = std::optional<Failure>;

Outcome readInto(element value, std::string_view key, qint64 &target) {
    switch (value.type()) {
    case element_type::INT64:
        target = qint64(value.get_int64().value_unsafe());
        return {};
    case element_type::DOUBLE: {
        // 12.0 and 1e3 have whole values; 12.5 and values beyond 64 bits do not read.
        const double d = value.get_double().value_unsafe();
        constexpr double limit = 9223372036854775808.0; // 2^63
        if (std::isfinite(d) && std::floor(d) == d && d >= -limit && d < limit) {
            target = qint64(d);
            return {};
        }
        break;
    }
    default:
        break;
    }
    return mismatch(key, "a whole number within 64 bits");
}

Outcome readInto(element value, std::string_view key, QString &target) {
    if (value.type() != element_type::STRING)
        return mismatch(key, "a string");
    target = textOf(value.get_string().value_unsafe());
    return {};
}

Outcome readInto(element value, std::string_view key, bool &target) {
    if (value.type() != element_type::BOOL)
        return mismatch(key, "true or false");
    target = value.get_bool().value_unsafe();
    return {};
}

template <typename T> Outcome readRecordInto(element, T &);

// The parser counts at most 0xFFFFFF elements of an array; past that, they are counted one by
// one, so that a list sized by the count always has room for every element.
size_t countOf(simdjson::dom::array array) {
    const size_t counted = array.size();
    if (counted < 0xFFFFFF)
        return counted;
    size_t count = 0;
    for (auto it = array.begin(); it != array.end(); ++it)
        ++count;
    return count;
}

template <typename T> Outcome readInto(element value, std::string_view key, QList<T> &list) {
    if (value.type() != element_type::ARRAY)
        return mismatch(key, "an array");
    simdjson::dom::array array(value);
    list.resize(qsizetype(countOf(array)));
    T *target = list.data();
    qsizetype index = 0;
    for (element item : array) {
        if (auto failure = readRecordInto(item, target[index]))
            return within(failAt(key, {}).path + u'[' + QString::number(index) + u']',
                          std::move(*failure));
        ++index;
    }
    return {};
}

template <typename T> Outcome readInto(element value, std::string_view key, T &target) {
    if (auto failure = readRecordInto(value, target))
        return within(failAt(key, {}).path, std::move(*failure));
    return {};
}

template <typename T> Read<T> readValue(element value) {
    T target;
    if (auto failure = readRecordInto(value, target))
        return std::move(*failure);
    return target;
}

// Required members fail when missing or null; optional members are absent then. Either fails
// when the value has another type.
#define QUORVEL_REQUIRED(members, index, target)                                                   \
    do {                                                                                           \
        if (!(members).has(index))                                                                 \
            return mismatch((members).keys[index], "a value (required)");                          \
        if (auto failure_ = readInto((members).values[index], (members).keys[index], target))      \
            return failure_;                                                                       \
    } while (false)

#define QUORVEL_OPTIONAL(members, index, target)                                                   \
    do {                                                                                           \
        if ((members).has(index)) {                                                                \
            if (auto failure_ =                                                                    \
                    readInto((members).values[index], (members).keys[index], (target).emplace()))  \
                return failure_;                                                                   \
        }                                                                                          \
    } while (false)

constexpr std::array<std::string_view, 8> kFileInfoKeys = {
    "filename", "filesize", "modified", "shared", "token", "isfolder", "folder_shared", "files"};
constexpr std::array<std::string_view, 2> kDirectoryNodeKeys = {"name", "subdirs"};
constexpr std::array<std::string_view, 2> kStorageKeys = {"used", "remaining"};
constexpr std::array<std::string_view, 3> kListingKeys = {"files", "storage", "isempty"};
constexpr std::array<std::string_view, 1> kStructureKeys = {"structure"};
constexpr std::array<std::string_view, 1> kLoginKeys = {"token"};

Outcome notAnObject() {
    return Failure{QString(), QStringLiteral("an object")};
}

template <> Outcome readRecordInto(element value, FileInfo &info) {
    if (value.type() != element_type::OBJECT)
        return notAnObject();
    const Members<kFileInfoKeys> m{object(value)};
    QUORVEL_REQUIRED(m, 0, info.filename);
    QUORVEL_REQUIRED(m, 1, info.filesize);
    QUORVEL_REQUIRED(m, 2, info.modified);
    QUORVEL_REQUIRED(m, 3, info.shared);
    QUORVEL_OPTIONAL(m, 4, info.token);
    QUORVEL_REQUIRED(m, 5, info.isfolder);
    QUORVEL_OPTIONAL(m, 6, info.folder_shared);
    QUORVEL_OPTIONAL(m, 7, info.files);
    return {};
}

template <> Outcome readRecordInto(element value, DirectoryNode &node) {
    if (value.type() != element_type::OBJECT)
        return notAnObject();
    const Members<kDirectoryNodeKeys> m{object(value)};
    QUORVEL_REQUIRED(m, 0, node.name);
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

template <> Outcome readRecordInto(element value, ViewAllData &data) {
    if (value.type() != element_type::OBJECT)
        return notAnObject();
    const Members<kListingKeys> m{object(value)};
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

template <> Outcome readRecordInto(element value, QString &text) {
    if (value.type() != element_type::STRING)
        return Failure{QString(), QStringLiteral("a string")};
    text = textOf(std::string_view(value));
    return {};
}

#undef QUORVEL_REQUIRED
#undef QUORVEL_OPTIONAL

QString describe(const Failure &failure) {
    if (failure.path.isEmpty())
        return QStringLiteral("JSON: expected %1").arg(failure.expected);
    return QStringLiteral("JSON: member \"%1\": expected %2").arg(failure.path, failure.expected);
}

JsonError syntaxError(simdjson::error_code code) {
    return JsonError{QStringLiteral("JSON: the data is not a valid document (%1)")
                         .arg(QString::fromLatin1(simdjson::error_message(code)))};
}

// Parses `size` bytes at `data`. `padded` says the buffer has simdjson's padding past its end.
class Document {
public:
    simdjson::error_code parse(const char *data, size_t size, bool padded) {
        simdjson::dom::parser *parser = nullptr;
        if (size <= kReusedParserLimit) {
            thread_local simdjson::dom::parser shared;
            parser = &shared;
        } else {
            m_own = std::make_unique<simdjson::dom::parser>();
            parser = m_own.get();
        }
        simdjson::dom::element root;
        const auto error = parser->parse(data, size, !padded).get(root);
        if (!error)
            m_root = root;
        return error;
    }

    element root() const { return m_root; }

private:
    std::unique_ptr<simdjson::dom::parser> m_own;
    element m_root;
};

bool hasPadding(const QByteArray &json) {
    return json.capacity() - json.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
}

template <typename T> JsonResult<T> readDocument(const char *data, size_t size, bool padded) {
    Document document;
    if (const auto error = document.parse(data, size, padded))
        return syntaxError(error);
    auto read = readValue<T>(document.root());
    if (!read)
        return JsonError{describe(read.error())};
    return std::move(read).value();
}

// The payload: read directly, else from JSON text inside a string, else absent.
template <typename T> std::optional<T> readPayload(element value) {
    if (value.is_null())
        return std::nullopt;
    if (auto direct = readValue<T>(value))
        return std::move(direct).value();
    if (value.type() != element_type::STRING)
        return std::nullopt;
    const std::string_view text(value);
    // The nested document must not reuse the outer document's parser, which is still in use.
    simdjson::dom::parser own;
    simdjson::dom::parser *parser = &own;
    if (text.size() <= kReusedParserLimit) {
        thread_local simdjson::dom::parser nested;
        parser = &nested;
    }
    simdjson::dom::element root;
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

    if (!m.present[0])
        return JsonError{QStringLiteral("JSON: member \"status\" is missing")};
    const element status = m.values[0];
    if (status.type() == element_type::BOOL)
        response.status = StatusValue(bool(status));
    else if (status.type() == element_type::STRING)
        response.status = StatusValue(textOf(std::string_view(status)));
    else
        response.status = StatusValue(false);

    for (size_t i : {size_t(1), size_t(2)}) {
        if (!m.has(i))
            continue;
        QString text;
        if (auto failure = readInto(m.values[i], keys[i], text))
            return JsonError{describe(*failure)};
        (i == 1 ? response.errMsg : response.token) = std::move(text);
    }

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
constexpr size_t kPieceParserCapacity = size_t(2) << 20;

} // namespace

bool readFileInfoPiece(const char *data, qsizetype size,
                       const std::function<FileInfo *(qsizetype count)> &place) {
    thread_local simdjson::dom::parser parser;
    const auto length = size_t(size);
    if (parser.max_depth() != kPieceMaxDepth || parser.capacity() < length) {
        if (parser.allocate(std::max(length, kPieceParserCapacity), kPieceMaxDepth))
            return false;
    }
    element root;
    if (parser.parse(data, length, false).get(root) || root.type() != element_type::ARRAY)
        return false;
    const simdjson::dom::array array(root);
    FileInfo *entry = place(qsizetype(countOf(array)));
    if (!entry)
        return false;
    for (element item : array) {
        if (readRecordInto(item, *entry++))
            return false;
    }
    return true;
}

std::optional<ApiResponse<ViewAllData>> readListingFrame(const QByteArray &frame,
                                                         QList<FileInfo> files) {
    Document document;
    if (document.parse(frame.constData(), size_t(frame.size()), hasPadding(frame)))
        return std::nullopt;
    const element root = document.root();
    if (root.type() != element_type::OBJECT || countKey(object(root), "data") != 1)
        return std::nullopt;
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
        data->files = std::move(files);
        return data;
    });
    if (!envelope || !decisive)
        return std::nullopt;
    return std::move(envelope).value();
}

namespace {} // namespace

qsizetype jsonPadding() {
    return qsizetype(simdjson::SIMDJSON_PADDING);
}

template <typename T> JsonResult<T> readRecord(const QByteArray &json) {
    return readDocument<T>(json.constData(), size_t(json.size()), hasPadding(json));
}

template <typename T> JsonResult<ApiResponse<T>> readApiResponse(const QByteArray &json) {
    return readEnvelope<T>(json.constData(), size_t(json.size()), hasPadding(json));
}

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
