#include "model/source_plan.h"

#include "path_rules.h"

#include <set>

namespace pixavo {

namespace {

// A path with any " (n)" that a free name adds taken off its base name.
std::string name_key(const std::string& path) {
    const PathParts parts = split_path(path);
    std::string base = parts.base;
    if (!base.empty() && base.back() == ')') {
        const auto open = base.rfind(" (");
        if (open != std::string::npos && base.size() > open + 3 &&
            base.find_first_not_of("0123456789", open + 2) == base.size() - 1) {
            base.erase(open);
        }
    }
    return parts.folder + base + parts.extension;
}

} // namespace

std::vector<std::string> SourcePlan::collision_keys() const {
    if (page) {
        return {};
    }
    std::vector<std::string> keys{name_key(source), name_key(output)};
    if (move_to) {
        keys.push_back(name_key(*move_to));
    }
    return keys;
}

} // namespace pixavo
