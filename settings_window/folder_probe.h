// Whether files can be created in a folder.
#pragma once

#include <string>

namespace pixavo {

// Creates a file with a unique name beginning with "H" in `folder` and removes it at once. True
// when the file could be created: the folder exists and can be written to.
bool folder_accepts_files(const std::string& folder);

} // namespace pixavo
