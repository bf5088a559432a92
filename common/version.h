// The suite's version, as its programs and reports show it.
#pragma once

#include <string_view>

namespace pixavo {

inline constexpr std::string_view version = "1.06";

} // namespace pixavo
