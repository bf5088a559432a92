// Giving a finished file its final name. Every file the converter makes (outputs, moved copies,
// combined documents) is written under a hidden temporary name beside its destination and then
// placed here: at its name or the first free name after it, durably, and never over its own
// source.
#pragma once

#include "model/file_identity.h"
#include "placing/temporary_files.h"
#include "result.h"

#include <compare>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pixavo {

// Of the file a path leads to (links followed), or of the entry itself (links not followed).
std::optional<FileIdentity> identity_of(const std::string& path);
std::optional<FileIdentity> entry_identity_of(const std::string& path);

// `path` itself when `taken` says it is free, else the first free "name (2).ext", "name (3).ext"
// ...
std::string first_free_name(const std::string& path,
                            const std::function<bool(const std::string&)>& taken);

// The innermost folder of `folder` (itself included) that exists now. Taken before the folders of
// a destination are made, it tells placement which new folders to make durable.
std::filesystem::path innermost_existing_folder(std::filesystem::path folder);

// Makes `folder` durable, and each folder above it up to `made_below` (the innermost folder that
// existed before they were made); only `folder` when `made_below` is empty.
void sync_made_folders(std::filesystem::path folder, const std::filesystem::path& made_below);

struct PlaceOptions {
    // An existing file at the destination may be replaced. Otherwise nothing is ever replaced and
    // the file takes the first free name.
    bool replace = false;
    // With `replace` off: take exactly the destination, failing when it is taken.
    bool exact_name = false;
    // Files that are never replaced, whatever `replace` says: a name leading to one of them
    // counts as taken.
    std::vector<FileIdentity> protect;

    // True when `path` leads to one of the protected files.
    bool protects(const std::string& path) const;
    // The innermost folder that existed before the destination's folders were made; the new
    // folders below it are made durable with the file. Empty: only the destination's folder.
    std::filesystem::path made_below;
    // The file, its name and its new folders are on disk before placing returns. Off, they are
    // written out with the rest of the job's outputs when it ends (outputs_flushed_together).
    bool flush_now = true;
};

// Gives the complete file `temp`, which lies in the destination's folder (unnamed or under its
// hidden name), its name: `destination` or a free name as the options say. The file's data, its
// new name and every folder made for it are on disk when this returns (with `flush_now`; else
// the data is on its way). Returns the path the file
// got (`temp` is then kept and closed), or why it could not be placed, naming the destination (the
// file then stays `temp`'s to remove).
Result<std::string> place_file(TemporaryFile& temp, const std::string& destination,
                               const PlaceOptions& options);

// Places the complete new file `temp` at `destination` or the first free name after it, never
// replacing a file; once placed the file is kept. Nothing is placed once `stop` is requested (the
// reason is then ECANCELED's). Returns the path it got, or why it could not be placed (the
// temporary file's owner then removes it).
Result<std::string> place_new_file(TemporaryFile& temp, const std::string& destination,
                                   const std::stop_token& stop);

} // namespace pixavo
