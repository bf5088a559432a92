/*
 * Copies a null-terminated environment into owned strings and, when huge pages are wanted, makes
 * sure one allocator setting is in it. The copy keeps the order of the entries and changes at most
 * the first tunables entry; a new one goes at the end if there was none. A null environment counts
 * as empty.
 */
#include "workers/worker_environment.h"

#include <string_view>

namespace pixavo {

namespace {

constexpr std::string_view tunables_name = "GLIBC_TUNABLES=";
constexpr std::string_view hugetlb_name = "glibc.malloc.hugetlb=";

// True when the colon-separated list `tunables` sets the hugetlb tunable.
bool sets_hugetlb(std::string_view tunables) {
    while (!tunables.empty()) {
        const auto colon = tunables.find(':');
        // Without a colon, substr takes the whole rest, so the last item is tested too. In
        // "a=1:glibc.malloc.hugetlb=2" the first pass drops "a=1:" and the second finds the name,
        // whatever its value.
        if (tunables.substr(0, colon).starts_with(hugetlb_name)) {
            return true;
        }
        if (colon == std::string_view::npos) {
            break;
        }
        tunables.remove_prefix(colon + 1);
    }
    return false;
}

} // namespace

std::vector<std::string> worker_environment(const char* const* environment, bool huge_pages) {
    std::vector<std::string> result;
    if (!huge_pages) {
        for (const char* const* entry = environment; entry != nullptr && *entry != nullptr;
             ++entry) {
            result.emplace_back(*entry);
        }
        return result;
    }
    bool tunables_seen = false;
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        if (!tunables_seen && text.starts_with(tunables_name)) {
            tunables_seen = true;
            // This view points into text, and appending may move that buffer, so every test on the
            // view comes before the first append.
            const std::string_view tunables = std::string_view(text).substr(tunables_name.size());
            if (tunables.empty()) {
                text += huge_pages_tunable;
            } else if (!sets_hugetlb(tunables)) {
                text += ':';
                text += huge_pages_tunable;
            }
        }
        result.push_back(std::move(text));
    }
    if (!tunables_seen) {
        result.push_back(std::string(tunables_name) + huge_pages_tunable);
    }
    return result;
}

} // namespace pixavo
