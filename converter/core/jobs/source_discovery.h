// Finding the JPEG sources of a folder: the walks that list the sources a job converts, and those
// that collect them for one combined document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pixavo {

// What the walks of one job count and gather.
struct JobTally {
    unsigned files = 0;                 // every source handed to conversion or collected
    std::vector<std::string> collected; // sources gathered for a combined document, in order found
};

struct WalkRules {
    // In a scan cycle a file that is still being written is left for a later cycle.
    bool leave_unsettled_files = false;
};

// ".jpg", ".jpeg" or ".jpe" (any case) from the last dot of the name on.
bool is_jpeg_name(std::string_view name);

// A file counts as still being written while it was modified in the last 2 seconds, or while some
// process holds it open for writing (where the file system lets us know).
bool is_still_being_written(const std::string& path);

// Recursive walk that collects the JPEG sources. Entries whose names begin with a dot are skipped;
// links to folders are not followed; folders are walked depth first at the moment their parent's
// listing reaches them.
void collect_tree(const std::string& folder, JobTally& tally, const WalkRules& rules);

// The folder alone, collecting its sources; dot entries and folders are skipped.
void collect_folder(const std::string& folder, JobTally& tally, const WalkRules& rules);

// The sources a job converts one by one, listed before any of them is converted: the recursive
// walk's (as collect_tree finds them), and the folder alone's, in which only folders are skipped,
// so a source whose name begins with a dot is listed too.
std::vector<std::string> tree_sources(const std::string& folder, const WalkRules& rules);
std::vector<std::string> folder_sources(const std::string& folder, const WalkRules& rules);

} // namespace pixavo
