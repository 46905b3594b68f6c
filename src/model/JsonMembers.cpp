// SPDX-License-Identifier: Apache-2.0
#include "model/JsonMembers.h"

namespace quorvel::json {

// Builds and words the failures that the record readers return, and parses the text they read
// from. A failure starts at the innermost member and gains a prefix through within at each
// enclosing level, until describe turns it into one message.
Failure failAt(std::string_view key, QString expected) {
    return Failure{QString::fromLatin1(key.data(), qsizetype(key.size())), std::move(expected)};
}

Failure mismatch(std::string_view key, const char *expected) {
    return failAt(key, QString::fromLatin1(expected));
}

Failure within(const QString &outer, Failure inner) {
    // An index joins without a dot: "files" and "[2]" give "files[2]", while "data" and
    // "files[2].token" give "data.files[2].token".
    if (inner.path.isEmpty())
        inner.path = outer;
    else if (inner.path.startsWith(u'['))
        inner.path = outer + inner.path;
    else
        inner.path = outer + u'.' + inner.path;
    return inner;
}

Failure notAnObject() {
    return Failure{QString(), QStringLiteral("an object")};
}

// Members keeps the last of repeated keys, so a caller that must rule out duplicates counts them
// here.
size_t countKey(object obj, std::string_view key) {
    size_t count = 0;
    for (auto field : obj)
        count += field.key == key;
    return count;
}

QString describe(const Failure &failure) {
    if (failure.path.isEmpty())
        return QStringLiteral("JSON: expected %1").arg(failure.expected);
    return QStringLiteral("JSON: member \"%1\": expected %2").arg(failure.path, failure.expected);
}

JsonError syntaxError(simdjson::error_code code) {
    return JsonError{QStringLiteral("JSON: the data is not a valid document (%1)")
                         .arg(QString::fromLatin1(simdjson::error_message(code)))};
}

simdjson::error_code Document::parse(const char *data, size_t size, bool padded) {
    simdjson::dom::parser *parser = nullptr;
    // The next small document on this thread reuses the shared parser and invalidates this one's
    // elements, so values must be copied out before then.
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

} // namespace quorvel::json
