// A library of the suite that a program loads only when it needs it, so that the program starts
// without what that library links (a window system, a PDF library).
#pragma once

#include <string>
#include <string_view>

namespace pixavo {

class SharedModule {
public:
    // Loads the suite's library `file_name` from the folder of the running program file, where
    // the suite keeps its libraries; when it is not there (a test program of the build), the
    // system looks it up as it does the libraries of a program. All of it is resolved now.
    explicit SharedModule(std::string_view file_name);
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
