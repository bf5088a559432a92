/*
 * Walks a folder, and its subfolders if asked, and reports the JPEG files through a callback.
 * read_folder starts a Reader, which has listing read and sort one folder at a time and calls
 * itself for a subfolder before going on to the next entry. The stop flag is looked at before each
 * entry. Errors on the disk are not reported; they only leave entries out.
 */
#include "folder_reading.h"

#include "name_order.h"
#include "path_rules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace pixavo {

namespace fs = std::filesystem;

namespace {

// `prefix` must be given in lower case, as only `text` is lowered. The cast keeps bytes above 0x7f
// from reaching std::tolower as negative values, for which it is undefined.
bool starts_with_no_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool is_same_folder(const fs::path& folder, const std::vector<std::string>& skipped) {
    for (const auto& other : skipped) {
        std::error_code error;
        // Compares the folders on disk, not their names, so another spelling or a link in the path
        // is still recognised. A skipped folder that does not exist matches nothing.
        if (!other.empty() && fs::equivalent(folder, other, error) && !error) {
            return true;
        }
    }
    return false;
}

// The entries of `folder` in the order of their names; as many as could be read.
std::vector<fs::directory_entry> listing(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator next(folder, error);
    // An error ends the loop but keeps the entries read so far. Sorting follows because the system
    // gives entries in no particular order.
    for (const fs::directory_iterator end; !error && next != end; next.increment(error)) {
        entries.push_back(*next);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return name_before(a.path().filename().native(), b.path().filename().native());
    });
    return entries;
}

// Holds references only, so the arguments of read_folder must outlive it.
class Reader {
public:
    Reader(const FolderReading& reading, const std::atomic<bool>& stop,
           const std::function<void(FoundFile)>& found)
        : reading(reading), stop(stop), found(found) {}

    void read(const fs::path& folder, bool recursive) {
        for (const fs::directory_entry& entry : listing(folder)) {
            // Also ends the parents' loops: when a nested read returns because of a stop, each
            // caller meets this test at its next entry.
            if (stop) {
                return;
            }
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.front() == '.') {
                continue;
            }
            std::error_code kind_error;
            // Asked separately because is_directory follows links. Not entering linked folders
            // keeps a link to a parent folder from sending the reading round in circles.
            const bool is_link = entry.is_symlink(kind_error);
            if (entry.is_directory(kind_error)) {
                if (recursive && !is_link &&
                    !is_same_folder(entry.path(), reading.skipped_folders)) {
                    read(entry.path(), true);
                }
                continue;
            }
            if (!is_listed_jpeg_name(name)) {
                continue;
            }
            std::error_code size_error;
            const auto size = entry.file_size(size_error);
            if (size_error || size == 0) {
                continue;
            }
            found(FoundFile{normal_path_form(entry.path().string()), size});
        }
    }

private:
    const FolderReading& reading;
    const std::atomic<bool>& stop;
    const std::function<void(FoundFile)>& found;
};

} // namespace

bool is_listed_jpeg_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    // Only the part from the last dot counts, and it need only begin with the ending: "a.JPG" and
    // "a.jpg~" are listed, "a.jpg.txt" is not.
    const auto extension = name.substr(dot);
    return starts_with_no_case(extension, ".jpg") || starts_with_no_case(extension, ".jpeg");
}

void read_folder(const FolderReading& reading, const std::atomic<bool>& stop,
                 const std::function<void(FoundFile)>& found) {
    if (reading.folder.empty()) {
        return;
    }
    Reader(reading, stop, found).read(fs::path(reading.folder), reading.recursive);
}

} // namespace pixavo
