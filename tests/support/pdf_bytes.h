// PDF documents compared by their bytes.
#pragma once

#include <regex>
#include <string>

namespace pixavo::testing {

// A PDF document's bytes without the times it was made and the identifier made from them, so two
// documents written a second apart compare equal when everything else is the same.
inline std::string without_dates(const std::string& bytes) {
    static const std::regex dates("/(CreationDate|ModDate) \\(D:[0-9]+[^)]*\\)");
    static const std::regex identifier("/ID \\[\\s*<[0-9a-fA-F]+>\\s*<[0-9a-fA-F]+>\\s*\\]");
    return std::regex_replace(std::regex_replace(bytes, dates, "/$1 ()"), identifier, "/ID");
}

} // namespace pixavo::testing
