// How much memory and disk the image library may use for its pixel caches in one conversion
// process, decided from the machine and the number of conversions that run side by side.
//
// The library keeps every picture it works on in a pixel cache of 8 bytes a pixel (10 for a
// palette or grey picture), in memory while its memory limit allows, else in a file. The limits of
// a distribution's system policy (Debian: 256 MiB memory, 512 MiB mapped, 1 GiB disk, 16000 pixels
// wide or high) stop photos of 60 megapixels and more. The converter sets its own instead:
//
//   share   = the machine's memory (MemAvailable, else MemTotal) / conversions at once
//   memory  = share / 2           pixel caches in memory
//   map     = share / 2           pixel caches in files mapped into memory
//   area    = memory / 8          pixels of one picture that may be cached in memory
//   disk    = free space of the temporary folder's file system / conversions at once
//   width   = height = 65500      the largest side a JPEG can have
//
// A picture that does not fit in memory goes to a file in the temporary folder, so it converts
// whatever the memory, only slower. A machine with 2 GiB of memory per conversion keeps a
// 120-megapixel photo (about 1 GB) in memory. The library's own MAGICK_*_LIMIT environment
// variables can still lower each limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pixavo {

// What the limits are made from; no value where the machine could not tell.
struct MachineFigures {
    std::optional<std::uint64_t> memory;    // bytes
    std::optional<std::uint64_t> free_disk; // bytes
};

// The library's limits; no value leaves the system policy's limit in force.
struct ResourceLimits {
    std::optional<std::uint64_t> memory; // bytes
    std::optional<std::uint64_t> map;    // bytes
    std::optional<std::uint64_t> area;   // pixels
    std::optional<std::uint64_t> disk;   // bytes
    std::uint64_t width = 0;             // pixels
    std::uint64_t height = 0;            // pixels
};

// The largest width or height of a JPEG picture.
inline constexpr std::uint64_t largest_jpeg_side = 65500;

// The limits of each of `conversions` processes that convert side by side (0 counts as 1).
ResourceLimits limits_for(const MachineFigures& machine, unsigned conversions);

// The memory the machine can give from the text of /proc/meminfo: MemAvailable, else MemTotal.
std::optional<std::uint64_t> memory_from_meminfo(std::string_view meminfo);

// The machine's memory (/proc/meminfo) and the free space of the file system holding `folder`.
MachineFigures measure_machine(const std::filesystem::path& folder);

// A policy file for the library that sets the limits and puts its temporary files (the pixel
// caches among them) in `temporary_folder`. It names resources only: the system policy's rules
// for coders, paths and delegates stay in force.
std::string policy_text(const ResourceLimits& limits,
                        const std::filesystem::path& temporary_folder);

} // namespace pixavo
