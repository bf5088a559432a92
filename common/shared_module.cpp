#include "shared_module.h"

#include <dlfcn.h>

namespace pixavo {

SharedModule::SharedModule(const std::string& file_name)
    : handle_(::dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (handle_ == nullptr) {
        const char* reason = ::dlerror();
        error_ = reason != nullptr ? reason : file_name + ": cannot be loaded";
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
