#include "jpeg_names.h"

namespace pixavo {
namespace {

// The extension of a name, from its last dot on; empty when the name has no dot.
std::string_view extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `text` begins with `prefix` (written in lower case), the ASCII letters of `text` taken
// in any case.
bool starts_with_any_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool equals_any_case(std::string_view text, std::string_view lower_text) {
    return text.size() == lower_text.size() && starts_with_any_case(text, lower_text);
}

} // namespace

bool is_jpeg_name(std::string_view name) {
    const std::string_view extension = extension_of(name);
    return equals_any_case(extension, ".jpg") || equals_any_case(extension, ".jpeg") ||
           equals_any_case(extension, ".jpe");
}

bool is_listed_jpeg_name(std::string_view name) {
    const std::string_view extension = extension_of(name);
    return starts_with_any_case(extension, ".jpg") || starts_with_any_case(extension, ".jpeg");
}

} // namespace pixavo
