// SPDX-License-Identifier: Apache-2.0
#pragma once

// Reading the members of a parsed JSON document into plain values, for the record readers:
// exact keys found in one pass, no conversions, failures that name the member. Only the
// readers' own source includes this; the rest of the code goes through JsonReader.h.

#include "model/JsonReader.h"
#include "model/TextBlocks.h"

#include <QList>
#include <QString>

#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quorvel::json {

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

Failure failAt(std::string_view key, QString expected);

// Kept out of line, so that the readers around it stay small enough to inline.
[[gnu::cold, gnu::noinline]] Failure mismatch(std::string_view key, const char *expected);

// Adds the enclosing member's name in front of a nested failure's path.
Failure within(const QString &outer, Failure inner);

// A record's reader when the value is not an object.
Failure notAnObject();

QString describe(const Failure &failure);
JsonError syntaxError(simdjson::error_code code);

// While a listing is read, its texts are cut from shared blocks (TextBlocks::Scope).
inline QString textOf(std::string_view view) {
    if (TextBlocks *blocks = TextBlocks::current())
        return blocks->text(view);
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
    template <size_t... I>
    static size_t indexOf(std::string_view key, std::index_sequence<I...> /*indices*/) {
        size_t found = N;
        (void)((matches<I>(key) ? (found = I, true) : false) || ...);
        return found;
    }
    template <size_t I> static bool matches(std::string_view key) {
        constexpr std::string_view name = Keys[I];
        return key.size() == name.size() && std::memcmp(key.data(), name.data(), name.size()) == 0;
    }
};

size_t countKey(object obj, std::string_view key);

// Readers fill their target in place (listings hold many entries) and give nothing, or say
// why the value does not read. A target is only meant to be used when its reader succeeded.
using Outcome = std::optional<Failure>;

inline Outcome readInto(element value, std::string_view key, qint64 &target) {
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

inline Outcome readInto(element value, std::string_view key, QString &target) {
    if (value.type() != element_type::STRING)
        return mismatch(key, "a string");
    target = textOf(value.get_string().value_unsafe());
    return {};
}

inline Outcome readInto(element value, std::string_view key, bool &target) {
    if (value.type() != element_type::BOOL)
        return mismatch(key, "true or false");
    target = value.get_bool().value_unsafe();
    return {};
}

// Each record type's reader, written beside the record's keys.
template <typename T> Outcome readRecordInto(element, T &);

// The parser counts at most 0xFFFFFF elements of an array; past that, they are counted one by
// one, so that a list sized by the count always has room for every element.
inline size_t countOf(simdjson::dom::array array) {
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
    // A listing's names share a few blocks; other lists keep plain strings.
    std::optional<TextBlocks> blocks;
    std::optional<TextBlocks::Scope> scope;
    if constexpr (std::is_same_v<T, FileInfo>) {
        blocks.emplace(list.size() * 48);
        scope.emplace(*blocks);
    }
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

// Parses `size` bytes at `data`. `padded` says the buffer has simdjson's padding past its end.
class Document {
public:
    simdjson::error_code parse(const char *data, size_t size, bool padded);

    element root() const { return m_root; }

private:
    std::unique_ptr<simdjson::dom::parser> m_own;
    element m_root;
};

inline bool hasPadding(const QByteArray &json) {
    return json.capacity() - json.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
}

} // namespace quorvel::json
