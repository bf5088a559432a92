/*
 * Orders names by their case-folded bytes first, then by length, and last by their plain bytes.
 */
#include "name_order.h"

#include <algorithm>

namespace pixavo {

namespace {

// Unsigned, so that bytes above 127 sort after ASCII even where char is signed.
unsigned char folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

} // namespace

int compare_names(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = folded(a[i]);
        const unsigned char y = folded(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // "ab" comes before "ABC" here; "A" and "a" go on to the plain comparison, where "A" is first.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    // Bytes compared as unsigned, like memcmp.
    const int plain = a.compare(b);
    return plain < 0 ? -1 : (plain > 0 ? 1 : 0);
}

} // namespace pixavo
