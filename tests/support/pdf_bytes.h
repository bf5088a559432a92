// PDF documents compared by their bytes.
#pragma once

#include <string>
#include <string_view>

namespace pixavo::testing {

// `bytes` with the text between each `opening` and the next `closing` after it removed.
inline std::string without_values(std::string bytes, std::string_view opening,
                                  std::string_view closing) {
    for (std::size_t at = bytes.find(opening); at != std::string::npos;
         at = bytes.find(opening, at + opening.size())) {
        const std::size_t start = at + opening.size();
        const std::size_t end = bytes.find(closing, start);
        if (end == std::string::npos) {
            break;
        }
        bytes.erase(start, end - start);
    }
    return bytes;
}

// A PDF document's bytes without the times it was made and the identifier made from them, so two
// documents written a second apart compare equal when everything else is the same.
inline std::string without_dates(const std::string& bytes) {
    std::string kept = without_values(bytes, "/CreationDate (", ")");
    kept = without_values(kept, "/ModDate (", ")");
    return without_values(kept, "/ID [", "]");
}

} // namespace pixavo::testing
