// Finding the JPEG sources of a folder: the walks that list the sources a job converts, and those
// that collect them for one combined document.
#pragma once

#include "model/job_settings.h"
#include "placing/file_placement.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace pixavo {

// How long a file in a scan must stay unchanged before it is taken.
inline constexpr std::chrono::seconds settling_time{2};

// One look at a source: enough to tell whether it changed between two looks.
struct Look {
    int error = 0;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_s = 0;
    long modified_ns = 0;

    bool operator==(const Look&) const = default;
};

// A look at the entry `name` of the open folder `folder`: at what a link points to, or at the
// entry itself when that cannot be reached.
Look look_at(int folder, const std::string& name);

// A look taken before a walk listed the source (when its arrival was seen), and its moment.
struct EarlierLook {
    Look look;
    std::chrono::steady_clock::time_point moment;
};

// A source as a walk listed it: its path, and which file its entry was at that moment (the entry
// itself, or what a link leads to). No identity when it could not be told (a dangling link, an
// entry gone before it was looked at) or when the source was not found by a walk.
struct ListedSource {
    std::string path;
    std::optional<FileIdentity> identity;
};

// The paths of `sources`, in their order.
std::vector<std::string> paths_of(const std::vector<ListedSource>& sources);

// What the walks of one job count and gather.
struct JobTally {
    unsigned files = 0;                  // every source handed to conversion or collected
    std::vector<ListedSource> collected; // sources gathered for a combined document, in order found
};

struct WalkRules {
    // In a scan cycle a file is taken only once it has stopped changing: the walk looks at every
    // source when it lists it and once more at least 2 seconds after the listing, and keeps those
    // whose size, modification time and file did not change in between and that nobody has open
    // for writing (where the system can tell). A file that changed is left for a later cycle.
    bool leave_unsettled_files = false;
    // A look at a source taken before the walk, by whoever saw it arrive; none: no such look.
    // An earlier look at least settling_time old that equals the look at listing is the first of
    // the two looks, so such a source that nobody has open for writing is taken without waiting;
    // one younger is looked at again settling_time after its earlier look.
    std::function<std::optional<EarlierLook>(const std::string& path)> earlier_look = {};
    // How the walk waits for the moment of its second look: it sleeps until then. A test that
    // changes files between the two looks does so here instead.
    std::function<void(std::chrono::steady_clock::time_point)> wait_for_second_look =
        [](std::chrono::steady_clock::time_point moment) { std::this_thread::sleep_until(moment); };

    // Told of each file that the second look leaves for a later cycle, and whether it was left
    // because someone has it open for writing (else: it changed between the looks).
    std::function<void(const std::string& path, bool open)> left_for_later = {};

    // Folders the recursive walks never enter, in any spelling: the same folder is recognised
    // whatever links or names lead to it. The source folder itself is always walked.
    std::vector<std::string> skipped_folders;

    // Files the walks never take: the converter's own outputs and moved copies of earlier
    // cycles, wherever they lie and whatever links lead to them, while they are the files it
    // wrote, unchanged (a later file that got the inode number of a removed one is taken). None:
    // nothing is left out.
    const WrittenFiles* written = nullptr;
};

// True when some process has the entry `name` of the open folder `folder` open for writing.
// Where the system cannot tell (a file system without leases, or a file of another user without
// the right to lease it) this is false.
bool open_for_writing(int folder, const std::string& name);

// The folders a walk of the source tree leaves out (skipped_folders.h): the job's target folder,
// and its move folder when sources are moved.
std::vector<std::string> folders_to_skip(const JobSettings& settings);

// The rules of a job's walks: its folders to skip, and in a scan cycle the wait for files to
// settle.
WalkRules walk_rules(const JobSettings& settings, bool scan_cycle);

// Every walk lists its sources first. Every entry with a JPEG name (is_jpeg_name, jpeg_names.h)
// that is not a folder is a source, whatever it is (a link to a file, a dangling link, a pipe...),
// so that the conversion reports what cannot be read; but a link to a folder is neither a source
// nor walked into, a link owned by another user than this process's user and root is not a source,
// nor is a file of such a user that has more than one link (a hard link to somebody's picture),
// and neither is a file of `WalkRules::written`. Each folder's entries are taken in the order
// of their names (name_order.h), not in the order the file system keeps them. Folders are entered
// through descriptors, one level at a time and without holding one descriptor per level, so a
// source whose path is longer than the system's path limit is listed like any other, and a tree of
// any depth is walked. A folder that cannot be listed yields nothing.

// Recursive walk that collects the JPEG sources. Entries whose names begin with a dot are skipped;
// links to folders are not followed; folders are walked depth first at the moment their parent's
// listing reaches them.
void collect_tree(const std::string& folder, JobTally& tally, const WalkRules& rules);

// The folder alone, collecting its sources; dot entries and folders are skipped.
void collect_folder(const std::string& folder, JobTally& tally, const WalkRules& rules);

// The sources a job converts one by one, listed before any of them is converted: the recursive
// walk's (as collect_tree finds them), and the folder alone's, in which only folders are skipped,
// so a source whose name begins with a dot is listed too.
std::vector<ListedSource> tree_sources(const std::string& folder, const WalkRules& rules);
std::vector<ListedSource> folder_sources(const std::string& folder, const WalkRules& rules);

} // namespace pixavo
