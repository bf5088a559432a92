// The order in which the suite takes the entries of a folder, so that the converter's walks and
// the settings window's readings list files alike and the same way on every file system.
#pragma once

#include <string_view>

namespace pixavo {

// Negative, zero or positive as the name `a` comes before, is the same as or comes after `b`.
// Names are compared byte by byte with the ASCII letters A to Z taken as a to z; names that differ
// only in those letters come in the order of their plain bytes, so only equal names compare equal.
int compare_names(std::string_view a, std::string_view b);

// `a` comes before `b` (for sorting).
inline bool name_before(std::string_view a, std::string_view b) {
    return compare_names(a, b) < 0;
}

} // namespace pixavo
