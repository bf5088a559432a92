// How the converter's program file (suite_file::converter, locations.h) is started as a worker.
#pragma once

#include <string_view>

namespace pixavo {

// The hidden first argument that makes the converter's program file a conversion worker of a
// running converter: "<folder>/Pixavo_imgmill --conversion-worker <threads>".
inline constexpr std::string_view conversion_worker_option = "--conversion-worker";

} // namespace pixavo
