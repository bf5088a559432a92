// Opening a folder by a path of any length.
#pragma once

#include "unique_fd.h"

#include <string>

namespace pixavo {

// Opens the folder named by `path` (following links, as the path says) with `flags` (O_RDONLY or
// O_PATH; O_DIRECTORY and O_CLOEXEC are added), however long the path is: a path longer than the
// system takes in one call is entered a piece at a time. An empty path is the current folder.
// No descriptor when it cannot be opened (errno says why).
UniqueFd open_folder(std::string path, int flags);

} // namespace pixavo
