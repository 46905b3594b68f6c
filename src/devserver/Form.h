// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"

#include <httplib.h>

#include <map>
#include <string>
#include <string_view>

namespace quorvel::devserver {

// The fields of one request, as httplib decoded them from the query and the form body. A field
// given twice is refused rather than guessed at: two layers reading different copies of one
// parameter is how checks get bypassed.
class Form {
public:
    static constexpr std::size_t maxFields = 8;

    static Checked<Form> from(const httplib::Request &request);

    bool has(std::string_view name) const { return m_fields.contains(std::string(name)); }
    // The value, or the empty text when the field is missing.
    std::string value(std::string_view name) const;

private:
    std::map<std::string, std::string> m_fields;
};

} // namespace quorvel::devserver
