// Opening a folder by a path of any length.
#pragma once

#include "result.h"
#include "unique_fd.h"

#include <string>

namespace pixavo {

// Opens the folder named by `path` (following links, as the path says) with `flags` (O_RDONLY or
// O_PATH; O_DIRECTORY and O_CLOEXEC are added), however long the path is: a path longer than the
// system takes in one call is entered a piece at a time. An empty path is the current folder.
// The error number when it cannot be opened.
Result<UniqueFd> open_folder(std::string path, int flags);

} // namespace pixavo
