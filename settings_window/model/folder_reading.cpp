/*
 * Reads a source folder depth first and hands each JPEG file to a callback, on the thread that
 * called read_folder. A Reader does the walking: listing collects and sorts one folder, then read
 * goes through the entries and calls itself for subfolders. The stop token is passed down to both,
 * so a stop takes effect while a long folder is being listed as well as between files.
 */
#include "model/folder_reading.h"

#include "jpeg_names.h"
#include "name_order.h"
#include "path_rules.h"
#include "skipped_folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace pixavo {

namespace fs = std::filesystem;

namespace {

// The entries of `folder` in the order of their names; as many as could be read before an error
// or a stop (a folder of many thousand entries takes a while to list).
std::vector<fs::directory_entry> listing(const fs::path& folder, const std::stop_token& stop) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator next(folder, error);
    // After a stop the list may be cut short, but read tests the same token before its first
    // entry, so nothing from such a list is reported.
    for (const fs::directory_iterator end; !error && next != end && !stop.stop_requested();
         next.increment(error)) {
        entries.push_back(*next);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return name_before(a.path().filename().native(), b.path().filename().native());
    });
    return entries;
}

// The skipped folders are prepared once and serve the whole walk. `found` is only a reference, so
// the callback must outlive the Reader.
class Reader {
public:
    Reader(const FolderReading& reading, std::stop_token stop,
           const std::function<void(FoundFile)>& found)
        : skipped(reading.skipped_folders), stop(std::move(stop)), found(found) {}

    void read(const fs::path& folder, bool recursive) {
        for (const fs::directory_entry& entry : listing(folder, stop)) {
            if (stop.stop_requested()) {
                return;
            }
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.front() == '.') {
                continue;
            }
            std::error_code kind_error;
            // is_directory follows links, so a link has to be recognised separately; entering
            // linked folders could lead back to a parent and never end.
            const bool is_link = entry.is_symlink(kind_error);
            if (entry.is_directory(kind_error)) {
                if (recursive && !is_link && !skipped.contains(entry.path().string())) {
                    read(entry.path(), true);
                }
                continue;
            }
            if (!is_listed_jpeg_name(name)) {
                continue;
            }
            std::error_code size_error;
            const auto size = entry.file_size(size_error);
            // A file whose size cannot be read, for instance one removed since the listing, is
            // passed over like an empty one.
            if (size_error || size == 0) {
                continue;
            }
            found(FoundFile{normal_path_form(entry.path().string()), size});
        }
    }

private:
    const SkippedFolders skipped;
    const std::stop_token stop;
    const std::function<void(FoundFile)>& found;
};

} // namespace

void read_folder(const FolderReading& reading, std::stop_token stop,
                 const std::function<void(FoundFile)>& found) {
    if (reading.folder.empty()) {
        return;
    }
    // The starting folder is not compared with the skipped ones; only subfolders met on the way
    // are.
    Reader(reading, std::move(stop), found).read(fs::path(reading.folder), reading.recursive);
}

} // namespace pixavo
