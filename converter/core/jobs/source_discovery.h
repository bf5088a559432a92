// Finding the JPEG sources of a folder: the walks that convert what they find at once, and those
// that collect it for one combined document.
#pragma once

#include "conversion.h"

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

// Recursive walk that converts each JPEG source as it is found. Entries whose names begin with a
// dot are skipped; links to folders are not followed; folders are walked depth first at the moment
// their parent's listing reaches them.
void convert_tree(ConversionContext& context, const std::string& folder, JobTally& tally,
                  const WalkRules& rules);

// The same walk, collecting the sources instead.
void collect_tree(const std::string& folder, JobTally& tally, const WalkRules& rules);

// The folder alone, collecting its sources; dot entries and folders are skipped.
void collect_folder(const std::string& folder, JobTally& tally, const WalkRules& rules);

// The folder alone, converting its sources; only folders are skipped, so a source whose name
// begins with a dot is converted too. With a window, the bar goes to 100 after each file and the
// job pauses 100 ms.
void convert_folder(ConversionContext& context, const std::string& folder, JobTally& tally,
                    const WalkRules& rules);

// The sources the converting walks would hand to conversion, in the same order, without converting
// them: for conversions that run side by side.
std::vector<std::string> tree_sources(const std::string& folder, const WalkRules& rules);
std::vector<std::string> folder_sources(const std::string& folder, const WalkRules& rules);

} // namespace pixavo
