#include "model/JsonReader.h"

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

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

// The members of one object that a record names, found in one pass over the object.
template <size_t N> struct Members {
    const std::array<std::string_view, N> &keys;
    std::array<element, N> values{};
    std::array<bool, N> present{};

    Members(const std::array<std::string_view, N> &names, object obj)
        : keys(names) {
        for (auto field : obj) {
            for (size_t i = 0; i < N; ++i) {
                if (field.key == keys[i]) {
                    values[i] = field.value;
                    present[i] = true; // a repeated key: the last one counts
                    break;
                }
            }
        }
    }

    // Present with a value other than null.
    bool has(size_t i) const { return present[i] && !values[i].is_null(); }
};

Read<qint64> readInteger(element value, std::string_view key) {
    switch (value.type()) {
    case element_type::INT64:
        return qint64(int64_t(value));
    case element_type::DOUBLE: {
        // 12.0 and 1e3 have whole values; 12.5 and values beyond 64 bits do not read.
        const double d = double(value);
        constexpr double limit = 9223372036854775808.0; // 2^63
        if (std::isfinite(d) && std::floor(d) == d && d >= -limit && d < limit)
            return qint64(d);
        break;
    }
    default:
        break;
    }
    return failAt(key, QStringLiteral("a whole number within 64 bits"));
}

Read<QString> readText(element value, std::string_view key) {
    if (value.type() != element_type::STRING)
        return failAt(key, QStringLiteral("a string"));
    return textOf(std::string_view(value));
}

Read<bool> readBool(element value, std::string_view key) {
    if (value.type() != element_type::BOOL)
        return failAt(key, QStringLiteral("true or false"));
    return bool(value);
}

template <typename T> Read<T> readValue(element value);

template <typename T> Read<QList<T>> readList(element value, std::string_view key) {
    if (value.type() != element_type::ARRAY)
        return failAt(key, QStringLiteral("an array"));
    simdjson::dom::array array(value);
    QList<T> list;
    list.reserve(qsizetype(array.size()));
    qsizetype index = 0;
    for (element item : array) {
        auto read = readValue<T>(item);
        if (!read)
            return within(failAt(key, {}).path + u'[' + QString::number(index) + u']',
                          read.error());
        list.append(std::move(read).value());
        ++index;
    }
    return list;
}

template <typename T> Read<T> readNested(element value, std::string_view key) {
    auto read = readValue<T>(value);
    if (!read)
        return within(failAt(key, {}).path, read.error());
    return read;
}

// Required members fail when missing or null; optional members are absent then. Either fails
// when the value has another type.
#define QUORVEL_REQUIRED(members, index, target, reader)                                           \
    do {                                                                                           \
        if (!(members).has(index))                                                                 \
            return failAt((members).keys[index], QStringLiteral("a value (required)"));            \
        auto read_ = reader((members).values[index], (members).keys[index]);                       \
        if (!read_)                                                                                \
            return read_.error();                                                                  \
        target = std::move(read_).value();                                                         \
    } while (false)

#define QUORVEL_OPTIONAL(members, index, target, reader)                                           \
    do {                                                                                           \
        if ((members).has(index)) {                                                                \
            auto read_ = reader((members).values[index], (members).keys[index]);                   \
            if (!read_)                                                                            \
                return read_.error();                                                              \
            target = std::move(read_).value();                                                     \
        }                                                                                          \
    } while (false)

Read<object> asObject(element value) {
    if (value.type() != element_type::OBJECT)
        return Failure{QString(), QStringLiteral("an object")};
    return object(value);
}

template <> Read<FileInfo> readValue<FileInfo>(element value) {
    static constexpr std::array<std::string_view, 8> keys = {
        "filename", "filesize", "modified",      "shared",
        "token",    "isfolder", "folder_shared", "files"};
    auto obj = asObject(value);
    if (!obj)
        return obj.error();
    const Members m(keys, *obj);
    FileInfo info;
    QUORVEL_REQUIRED(m, 0, info.filename, readText);
    QUORVEL_REQUIRED(m, 1, info.filesize, readInteger);
    QUORVEL_REQUIRED(m, 2, info.modified, readInteger);
    QUORVEL_REQUIRED(m, 3, info.shared, readBool);
    QUORVEL_OPTIONAL(m, 4, info.token, readText);
    QUORVEL_REQUIRED(m, 5, info.isfolder, readBool);
    QUORVEL_OPTIONAL(m, 6, info.folder_shared, readBool);
    QUORVEL_OPTIONAL(m, 7, info.files, readList<FileInfo>);
    return info;
}

template <> Read<DirectoryNode> readValue<DirectoryNode>(element value) {
    static constexpr std::array<std::string_view, 2> keys = {"name", "subdirs"};
    auto obj = asObject(value);
    if (!obj)
        return obj.error();
    const Members m(keys, *obj);
    DirectoryNode node;
    QUORVEL_REQUIRED(m, 0, node.name, readText);
    QUORVEL_OPTIONAL(m, 1, node.subdirs, readList<DirectoryNode>);
    return node;
}

template <> Read<StorageInfo> readValue<StorageInfo>(element value) {
    static constexpr std::array<std::string_view, 2> keys = {"used", "remaining"};
    auto obj = asObject(value);
    if (!obj)
        return obj.error();
    const Members m(keys, *obj);
    StorageInfo storage;
    QUORVEL_REQUIRED(m, 0, storage.used, readInteger);
    QUORVEL_REQUIRED(m, 1, storage.remaining, readInteger);
    return storage;
}

template <> Read<ViewAllData> readValue<ViewAllData>(element value) {
    static constexpr std::array<std::string_view, 3> keys = {"files", "storage", "isempty"};
    auto obj = asObject(value);
    if (!obj)
        return obj.error();
    const Members m(keys, *obj);
    ViewAllData data;
    QUORVEL_OPTIONAL(m, 0, data.files, readList<FileInfo>);
    QUORVEL_OPTIONAL(m, 1, data.storage, readNested<StorageInfo>);
    QUORVEL_OPTIONAL(m, 2, data.isempty, readBool);
    return data;
}

template <> Read<DirectoryStructure> readValue<DirectoryStructure>(element value) {
    static constexpr std::array<std::string_view, 1> keys = {"structure"};
    auto obj = asObject(value);
    if (!obj)
        return obj.error();
    const Members m(keys, *obj);
    DirectoryStructure data;
    QUORVEL_OPTIONAL(m, 0, data.structure, readNested<DirectoryNode>);
    return data;
}

template <> Read<LoginData> readValue<LoginData>(element value) {
    static constexpr std::array<std::string_view, 1> keys = {"token"};
    auto obj = asObject(value);
    if (!obj)
        return obj.error();
    const Members m(keys, *obj);
    LoginData data;
    QUORVEL_OPTIONAL(m, 0, data.token, readText);
    return data;
}

template <> Read<QString> readValue<QString>(element value) {
    if (value.type() != element_type::STRING)
        return Failure{QString(), QStringLiteral("a string")};
    return textOf(std::string_view(value));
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
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size(), true).get(root))
        return std::nullopt;
    if (auto nested = readValue<T>(root))
        return std::move(nested).value();
    return std::nullopt;
}

template <typename T>
JsonResult<ApiResponse<T>> readEnvelope(const char *data, size_t size, bool padded) {
    Document document;
    if (const auto error = document.parse(data, size, padded))
        return syntaxError(error);
    const element root = document.root();
    if (root.type() != element_type::OBJECT)
        return JsonError{QStringLiteral("JSON: the reply is not an object")};

    static constexpr std::array<std::string_view, 4> keys = {"status", "errMsg", "token", "data"};
    const Members m(keys, object(root));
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
        auto text = readText(m.values[i], keys[i]);
        if (!text)
            return JsonError{describe(text.error())};
        (i == 1 ? response.errMsg : response.token) = std::move(text).value();
    }

    if (m.present[3])
        response.data = readPayload<T>(m.values[3]);
    return response;
}

} // namespace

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
