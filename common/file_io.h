// Small whole-file helpers over POSIX calls, for files the suite owns.
#pragma once

#include "result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace pixavo {

// Reads a whole file; no value when it cannot be opened (a link in the last component is refused).
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// Reads everything from an open descriptor, from its current position; the error number when a
// read fails.
Result<std::string> read_all(int fd);

// Reads up to `size` bytes at `offset` without moving the file position, retrying short reads;
// fewer only at the end of the file. How many were read, or the error number.
Result<std::size_t> read_at(int fd, unsigned char* buffer, std::size_t size, std::uint64_t offset);

// Writes all `size` bytes at `offset` without moving the file position, retrying short writes.
// The error number on an error (EIO when nothing more could be written).
Result<> write_at(int fd, const unsigned char* data, std::size_t size, std::uint64_t offset);

// Writes every byte, retrying short writes; the error number on an error.
Result<> write_all(int fd, std::string_view data);

// Writes `data` to a new hidden file beside `target`, makes it durable and renames it over
// `target`, so that readers see either the old or the new content and never a part of it.
// The new file gets the permissions of `like` and, where allowed, its owner. On failure it leaves
// nothing behind, and the error number says why.
Result<> replace_file_atomically(const std::filesystem::path& target, std::string_view data,
                                 const struct stat& like);

// fsync of a folder, so that a rename inside it survives a crash.
void sync_folder(const std::filesystem::path& folder);

// Writes out everything written to the file system that holds `folder` (syncfs).
void sync_file_system(const std::filesystem::path& folder);

} // namespace pixavo
