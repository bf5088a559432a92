// The converter program as the other programs start or recognise it.
#pragma once

#include <string_view>

namespace pixavo {

// The converter's program file, in the folder of the other programs of the suite.
inline constexpr std::string_view converter_file_name = "Pixavo_imgmill";

// The hidden first argument that makes the converter's program file a conversion worker of a
// running converter: "<folder>/Pixavo_imgmill --conversion-worker <threads>".
inline constexpr std::string_view conversion_worker_option = "--conversion-worker";

} // namespace pixavo
