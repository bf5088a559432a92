// Starts ImageMagick once for the whole test program, as the converter does, and lets PNG files
// go to libdeflate, as the converter's workers do, so that a file written here is the file a
// worker writes.
#include "library/fast_deflate.h"
#include "library/magick_runtime.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#if defined(__SANITIZE_ADDRESS__)
    // The library loads its HEIC and AVIF coder, and libheif with it, when it first needs them and
    // unloads them when it ends. libheif allocates tables of its codecs as it is loaded and never
    // frees them: loaded here for the whole test program, and never unloaded, it keeps them
    // reachable for the leak checker.
    static_cast<void>(::dlopen("libheif.so.1", RTLD_NOW | RTLD_NODELETE));
#endif
    pixavo::MagickRuntime runtime(std::filesystem::read_symlink("/proc/self/exe").string());
    pixavo::allow_fast_deflate(true);
    return RUN_ALL_TESTS();
}
