// A form-encoded request body read back: its %XX escapes resolved, and one
// field's value picked out.
#pragma once

#include <cctype>
#include <string>

namespace pelko::testing {

inline std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The decoded value of `field` in "a=1&b=2"; empty when there is none.
inline std::string FormField(const std::string& form, const std::string& field) {
    for (size_t at = 0; at <= form.size();) {
        size_t amp = form.find('&', at);
        if (amp == std::string::npos) amp = form.size();
        if (form.compare(at, field.size() + 1, field + "=") == 0)
            return PercentDecoded(form.substr(at + field.size() + 1, amp - at - field.size() - 1));
        at = amp + 1;
    }
    return {};
}

}  // namespace pelko::testing
