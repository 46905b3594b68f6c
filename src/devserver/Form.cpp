// SPDX-License-Identifier: Apache-2.0
#include "devserver/Form.h"

using namespace Qt::Literals::StringLiterals;

namespace quorvel::devserver {

// Turns a request's parameters into a map with one value per name. httplib keeps them in a
// multimap, so repeated fields survive until emplace() rejects the second one, and the count is
// capped before anything is copied.
Checked<Form> Form::from(const httplib::Request &request) {
    if (request.params.size() > maxFields)
        return refuse(u"Too many form fields"_s);
    Form form;
    for (const auto &[name, value] : request.params) {
        if (!form.m_fields.emplace(name, value).second)
            return refuse(u"The field \"%1\" is given more than once"_s.arg(
                QString::fromStdString(name).left(32)));
    }
    return form;
}

std::string Form::value(std::string_view name) const {
    const auto found = m_fields.find(std::string(name));
    return found != m_fields.end() ? found->second : std::string();
}

} // namespace quorvel::devserver
