// Starts ImageMagick once for the whole test program, as the converter does.
#include "library/magick_runtime.h"

#include <gtest/gtest.h>

#include <filesystem>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pixavo::MagickRuntime runtime(std::filesystem::read_symlink("/proc/self/exe").string());
    return RUN_ALL_TESTS();
}
