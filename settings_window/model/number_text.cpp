#include "model/number_text.h"

namespace pixavo {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::uint32_t field_number(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return 0;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) {
            return 0;
        }
    }
    return static_cast<std::uint32_t>(value);
}

bool blank_field(std::string_view text) {
    for (const char c : text) {
        if (!is_blank(c)) {
            return false;
        }
    }
    return true;
}

std::string shown_number(int value) {
    return std::to_string(static_cast<std::uint32_t>(value));
}

std::string stored_number(std::uint32_t value) {
    return std::to_string(static_cast<std::int32_t>(value));
}

} // namespace pixavo
