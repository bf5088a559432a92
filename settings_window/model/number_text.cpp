/*
 * Converts between the text of number fields and 32-bit numbers. digits_number does the parsing
 * for both field_number and number_field; as field_number gives 0 for unusable text too, only
 * number_field tells that from a typed 0.
 */
#include "model/number_text.h"

#include <optional>

namespace pixavo {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The number of decimal digits within blanks, up to 4294967295; none for any other text.
std::optional<std::uint32_t> digits_number(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // 4294967296 is refused at its last digit.
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::uint32_t field_number(std::string_view text) {
    return digits_number(text).value_or(0);
}

bool number_field(std::string_view text) {
    return digits_number(text).has_value();
}

// Empty text counts as blank.
bool blank_field(std::string_view text) {
    for (const char c : text) {
        if (!is_blank(c)) {
            return false;
        }
    }
    return true;
}

// The reverse of stored_number: -1 is shown as 4294967295, and 4294967295 is stored as -1.
std::string shown_number(int value) {
    return std::to_string(static_cast<std::uint32_t>(value));
}

std::string stored_number(std::uint32_t value) {
    return std::to_string(static_cast<std::int32_t>(value));
}

} // namespace pixavo
