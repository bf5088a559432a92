// What the desktop is told of a scan cycle: the texts of its one notification and what the
// notification's action opens.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pixavo {

struct CycleNotice {
    std::string summary;
    std::string body;             // empty when the summary says it all
    std::string action_label;     // the button that opens `opened`
    std::filesystem::path opened; // the target folder, or the job log when pictures failed
    bool operator==(const CycleNotice&) const = default;
};

// `path` with the home folder `home` shown as "~" ("~/Out" for <home>/Out, "~" for the home
// folder itself); other paths, and every path when `home` is empty or "/", as they are.
std::string home_shown(const std::string& path, std::string home);

// The notice of a cycle that handed `handled` pictures to conversion and converted `converted` of
// them into `target` (job log `job_log`): none when it handled none. Pictures that failed give
// the failure as the summary, with what was converted as the body and the job log to open;
// otherwise the summary says what was converted and the target folder is opened.
std::optional<CycleNotice> cycle_notice(unsigned handled, unsigned converted,
                                        const std::string& target,
                                        const std::filesystem::path& job_log,
                                        const std::string& home);

// The file URL of an absolute path, every byte but the unreserved ones and '/' percent-encoded:
// what the desktop's opener is given, so that no path is ever read as one of its options.
std::string opener_url(const std::filesystem::path& path);

} // namespace pixavo
