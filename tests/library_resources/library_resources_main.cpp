// Starts ImageMagick once for the whole test program as the converter does: with limits of its own
// from this machine and a library folder in a temporary folder of its own.
#include "library/library_folder.h"
#include "library/magick_runtime.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pixavo::testing {
const LibraryResources* started_resources = nullptr;
} // namespace pixavo::testing

// The library loses the pixels of a picture when a copy of it fails for want of room, which is
// what one test here makes happen (also in a plain C program: a leak of the library, not of this
// code). Only that memory is not reported as a leak; the rest of a lost picture still would be.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:AcquireAlignedMemory\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const pixavo::testing::TempDir temp;
    // A name with the characters that a policy file could take for its own.
    const std::filesystem::path temp_folder = temp / "a \"quoted\" \\ & <odd> 'name'";
    std::filesystem::create_directory(temp_folder);
    const pixavo::LibraryResources resources(temp_folder, 2);
    pixavo::testing::started_resources = &resources;
    const pixavo::MagickRuntime runtime(std::filesystem::read_symlink("/proc/self/exe").string());
    return RUN_ALL_TESTS();
}
