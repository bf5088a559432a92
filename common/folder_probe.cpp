/*
 * Tests a folder by really making a file in it instead of reading its permission bits, and uses
 * that test to decide whether the user must be asked before the folder is made.
 */
#include "folder_probe.h"

#include "path_rules.h"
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

std::optional<std::string> ready_folder(const std::string& text,
                                        const std::function<bool()>& may_create) {
    if (!folder_accepts_files(text) && !may_create()) {
        return std::nullopt;
    }
    // Also runs for a folder that passed the test; its existing levels are just entered.
    std::string folder = normal_path_form(text);
    create_folder_chain(folder);
    return folder;
}

} // namespace pixavo
