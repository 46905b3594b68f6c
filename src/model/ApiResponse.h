// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace quorvel {

// The envelope's status as the service sent it: a boolean or a text, kept verbatim.
class StatusValue {
public:
    StatusValue() = default;
    explicit StatusValue(bool value)
        : m_value(value) {}
    explicit StatusValue(QString text)
        : m_value(std::move(text)) {}

    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isString() const { return std::holds_alternative<QString>(m_value); }
    bool boolValue() const { return isBool() && std::get<bool>(m_value); }
    QString stringValue() const { return isString() ? std::get<QString>(m_value) : QString(); }

    // True for the boolean true, or a text that reads "true" in any letter case (no trimming).
    bool isSuccess() const {
        if (isBool())
            return std::get<bool>(m_value);
        return std::get<QString>(m_value).toLower() == u"true";
    }

    friend bool operator==(const StatusValue &, const StatusValue &) = default;

private:
    std::variant<bool, QString> m_value = false;
};

// The reply envelope, generic over its payload: QString, ViewAllData, DirectoryStructure or
// LoginData.
template <typename T> struct ApiResponse {
    StatusValue status;
    std::optional<T> data;
    std::optional<QString> errMsg;
    std::optional<QString> token;

    bool isSuccess() const { return status.isSuccess(); }

    friend bool operator==(const ApiResponse &, const ApiResponse &) = default;
};

} // namespace quorvel
