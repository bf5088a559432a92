// The fields of the messages between the job and its workers: each field is written with its
// length first, so that any byte of a path or a message survives the trip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pixavo::field_text {

inline void put(std::string& text, const std::string& field) {
    text += std::to_string(field.size());
    text += ':';
    text += field;
}

// The field at `at`, which moves past it; none when the text holds no whole field there.
inline std::optional<std::string> take(const std::string& text, std::size_t& at) {
    const auto colon = text.find(':', at);
    if (colon == std::string::npos || colon == at) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    for (std::size_t i = at; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9' || length > text.size()) {
            return std::nullopt;
        }
        length = length * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (length > text.size() - colon - 1) {
        return std::nullopt;
    }
    at = colon + 1 + length;
    return text.substr(colon + 1, length);
}

} // namespace pixavo::field_text
