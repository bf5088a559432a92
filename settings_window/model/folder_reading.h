// Reading a source folder for the file selection dialog: the JPEG files it holds (or its whole
// tree holds), each reported with its size the moment it is found. No Qt: the dialog runs the
// reading on a worker thread and gathers what it reports.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace pixavo {

struct FoundFile {
    std::string path;
    std::uint64_t size = 0; // the whole size in bytes, also beyond 4 GiB
};

struct FolderReading {
    std::string folder;
    bool recursive = false;
    // Folders the recursive reading never enters (folders_to_skip, skipped_folders.h: the target
    // and move folders), recognised as the same folder on disk whatever names lead to it.
    std::vector<std::string> skipped_folders;
};

// Reads the folder and calls `found` for every listed file (is_listed_jpeg_name, jpeg_names.h),
// taking each folder's entries in the order of their names (name_order.h). Entries whose names
// begin with a dot, folders and files of 0 bytes are left out. The recursive reading enters each
// subfolder (not links to folders) at once, before the next entry of its parent, so files and
// subfolders' files come interleaved, depth first. Both readings end as soon as `stop` is
// requested; a folder that cannot be read yields nothing.
void read_folder(const FolderReading& reading, std::stop_token stop,
                 const std::function<void(FoundFile)>& found);

// A reading as the dialog runs it on its worker thread: read_folder, or whatever else reports
// files the same way (calls `found` for each, returns once done or once `stop` is requested).
using FolderReader = std::function<void(const FolderReading& reading, std::stop_token stop,
                                        const std::function<void(FoundFile)>& found)>;

} // namespace pixavo
