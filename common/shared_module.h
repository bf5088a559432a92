// A library of the suite that a program loads only when it needs it, so that the program starts
// without what that library links (a window system, a PDF library). The library is looked up as
// the system looks up the program's own libraries: the converter's program file names its own
// folder for that, so the suite's libraries beside it are found there.
#pragma once

#include <string>

namespace pixavo {

class SharedModule {
public:
    // Loads the library `file_name`, resolving all of it now.
    explicit SharedModule(const std::string& file_name);
    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;
    // The library stays in the process: code it registered (handlers run at exit, threads of the
    // libraries it linked) must not outlive it.
    ~SharedModule();

    bool loaded() const { return handle_ != nullptr; }
    // Why it could not be loaded.
    const std::string& error() const { return error_; }

    // The library's function `name`; null when it has none or is not loaded.
    template <class Function> Function function(const char* name) const {
        return reinterpret_cast<Function>(address(name));
    }

private:
    void* address(const char* name) const;
    void* handle_;
    std::string error_;
};

// An entry point of a suite library: a C name, visible outside the library that defines it.
#define PIXAVO_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

} // namespace pixavo
