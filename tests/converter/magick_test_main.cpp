// Starts ImageMagick once for the whole test program, as the converter does, and lets PNG files
// go to libdeflate, as the converter's workers do, so that a file written here is the file a
// worker writes.
#include "library/fast_deflate.h"
#include "library/magick_runtime.h"

#include <gtest/gtest.h>

#include <filesystem>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pixavo::MagickRuntime runtime(std::filesystem::read_symlink("/proc/self/exe").string());
    pixavo::allow_fast_deflate(true);
    return RUN_ALL_TESTS();
}
