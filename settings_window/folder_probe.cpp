/*
 * Proves that a folder takes files by really creating one; mkostemp writes the chosen name into
 * `probe` for unlink.
 */
#include "folder_probe.h"

#include "unique_fd.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace pixavo {

bool folder_accepts_files(const std::string& folder) {
    std::string probe = folder + "/HXXXXXX";
    const UniqueFd file(::mkostemp(probe.data(), O_CLOEXEC));
    if (!file) {
        return false;
    }
    ::unlink(probe.c_str());
    return true;
}

} // namespace pixavo
