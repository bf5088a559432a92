/*
 * Looks for the library beside the running program, loads it with dlopen and keeps either the
 * handle or the reason for the failure.
 */
#include "shared_module.h"

#include <dlfcn.h>
#include <filesystem>

namespace pixavo {

namespace {

// Never the current folder: a library is only taken from where the program file is.
std::string library_path(std::string_view file_name) {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = program.parent_path() / file_name;
        if (std::filesystem::exists(beside, error)) {
            return beside.string();
        }
    }
    return std::string(file_name);
}

} // namespace

// RTLD_NOW makes an unresolved symbol fail here rather than at a first call; RTLD_NODELETE keeps
// the code mapped after the destructor's dlclose.
SharedModule::SharedModule(std::string_view file_name)
    : handle_(::dlopen(library_path(file_name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (handle_ == nullptr) {
        // Read at once and copied: a later dl call may replace or clear this text.
        const char* reason = ::dlerror();
        error_ = reason != nullptr ? reason : std::string(file_name) + ": cannot be loaded";
    }
}

SharedModule::~SharedModule() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
    }
}

void* SharedModule::address(const char* name) const {
    return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

} // namespace pixavo
