/*
 * Words a cycle's notification from its two counts and prepares the path its button opens.
 * cycle_notice counts through pictures and shortens the target through home_shown for reading,
 * while the path to open stays whole. opener_url later turns that path into a URL. None of these
 * functions keeps state.
 */
#include "cycle_notice.h"

#include <cstdio>

namespace pixavo {

namespace {

std::string pictures(unsigned count) {
    return std::to_string(count) + (count == 1 ? " picture" : " pictures");
}

} // namespace

std::string home_shown(const std::string& path, std::string home) {
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    if (home.empty() || home == "/" || path.compare(0, home.size(), home) != 0) {
        return path;
    }
    if (path.size() == home.size()) {
        return "~";
    }
    // With home "/home/u", "/home/u/Out" becomes "~/Out", while "/home/u2" shares the prefix alone
    // and stays as it is.
    return path[home.size()] == '/' ? "~" + path.substr(home.size()) : path;
}

std::optional<CycleNotice> cycle_notice(unsigned handled, unsigned converted,
                                        const std::string& target,
                                        const std::filesystem::path& job_log,
                                        const std::string& home) {
    if (handled == 0) {
        return std::nullopt;
    }
    const std::string converted_text =
        pictures(converted) + " converted into " + home_shown(target, home);
    // The comparison keeps the unsigned subtraction from wrapping; 5 handled and 3 converted give
    // 2 failed.
    const unsigned failed = handled > converted ? handled - converted : 0;
    if (failed == 0) {
        return CycleNotice{converted_text, "", "Open the folder", target};
    }
    return CycleNotice{pictures(failed) + " could not be converted: see the log",
                       converted > 0 ? converted_text : "", "Show the log", job_log};
}

std::string opener_url(const std::filesystem::path& path) {
    std::string url = "file://";
    for (const char c : path.string()) {
        // A plain char may be negative; as an unsigned byte, 0xC3 gives "%C3" rather than a
        // sign-extended number.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/';
        if (plain) {
            url += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            url += escaped;
        }
    }
    return url;
}

} // namespace pixavo
