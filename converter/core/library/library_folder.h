// The image library's own folder for one converter, inside the private temporary folder:
// <temp>/imagemagick-XXXXXX/, holding the policy the converter writes for the library (its
// resource limits, see resource_limits.h) and every temporary file of the library, the pixel-cache
// files above all (magick-*), which can be as large as the pictures are in memory.
//
// The converter makes it before it starts the library and points the library at it through
// MAGICK_CONFIGURE_PATH, which its worker processes inherit, so they share the policy and the
// folder. The folder is removed when the converter ends and when it is stopped (after its workers
// have ended). A converter that was killed cannot do that: while a converter lives it holds a lock
// on its folder, and the next converter to start removes every such folder that nobody holds.
#pragma once

#include "library/resource_limits.h"
#include "unique_fd.h"

#include <filesystem>
#include <string>

namespace pixavo {

// The name every library folder begins with.
inline constexpr std::string_view library_folder_prefix = "imagemagick-";

class LibraryFolder {
public:
    // Removes the folders of converters that have ended, makes this converter's folder with the
    // policy for `limits` and sets MAGICK_CONFIGURE_PATH for the library, which must not have
    // started yet. On failure nothing is set and the library keeps the system's limits.
    LibraryFolder(const std::filesystem::path& temp_folder, const ResourceLimits& limits);
    // Removes the folder with everything in it.
    ~LibraryFolder();
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;

    bool ready() const { return lock_.get() >= 0; }
    const std::string& message() const { return message_; } // why it is not ready
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    UniqueFd lock_;
    std::string message_;
};

// Removes the library folders in `temp_folder` that no living converter holds; returns how many.
int remove_stale_library_folders(const std::filesystem::path& temp_folder);

// Sets the library's limits from this machine, shared among `conversions` processes that convert
// side by side, in a library folder in `temp_folder`; reports on standard error when it cannot.
// Call before the library starts and keep the result until it has ended.
class LibraryResources {
public:
    LibraryResources(const std::filesystem::path& temp_folder, unsigned conversions);
    const LibraryFolder& folder() const { return folder_; }
    const ResourceLimits& limits() const { return limits_; }
    // The machine's memory that the limits share out: what the conversions side by side may take
    // together. None when the machine could not tell.
    std::optional<std::uint64_t> memory() const { return machine_.memory; }

private:
    MachineFigures machine_;
    ResourceLimits limits_;
    LibraryFolder folder_;
};

} // namespace pixavo
