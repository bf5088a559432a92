#include "model/source_plan.h"

#include "model/field_text.h"
#include "path_rules.h"

#include <cstdint>
#include <exception>
#include <set>

namespace pixavo {

using field_text::put;
using field_text::take;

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

std::string identity_text(const FileIdentity& file) {
    return std::to_string(file.device) + ":" + std::to_string(file.inode);
}

std::optional<FileIdentity> identity_from_text(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const auto colon = text->find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text->size() ||
        text->find_first_not_of("0123456789:") != std::string::npos ||
        text->find(':', colon + 1) != std::string::npos) {
        return std::nullopt;
    }
    try {
        return FileIdentity{static_cast<dev_t>(std::stoull(text->substr(0, colon))),
                            static_cast<ino_t>(std::stoull(text->substr(colon + 1)))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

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

std::string SourcePlan::encode() const {
    std::string text;
    put(text, source);
    put(text, std::to_string(format != nullptr ? format->number : -1));
    put(text, writer);
    put(text, output);
    put(text, move_to ? "1" : "0");
    put(text, move_to.value_or(""));
    put(text, page ? "1" : "0");
    put(text, listed ? identity_text(*listed) : std::string());
    put(text, std::to_string(protect.size()));
    for (const FileIdentity& file : protect) {
        put(text, identity_text(file));
    }
    return text;
}

std::optional<SourcePlan> SourcePlan::decode(const std::string& text) {
    std::size_t at = 0;
    SourcePlan plan;
    const auto source = take(text, at);
    const auto format = take(text, at);
    const auto writer = take(text, at);
    const auto output = take(text, at);
    const auto moving = take(text, at);
    const auto move_to = take(text, at);
    const auto page = take(text, at);
    const auto listed = take(text, at);
    const auto protect_count = take(text, at);
    if (!protect_count || format->empty() ||
        format->find_first_not_of("0123456789-") != std::string::npos || protect_count->empty() ||
        protect_count->find_first_not_of("0123456789") != std::string::npos ||
        protect_count->size() > 9) {
        return std::nullopt;
    }
    for (unsigned long count = std::stoul(*protect_count); count > 0; --count) {
        const auto file = identity_from_text(take(text, at));
        if (!file) {
            return std::nullopt;
        }
        plan.protect.push_back(*file);
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    if (!listed->empty()) {
        plan.listed = identity_from_text(listed);
        if (!plan.listed) {
            return std::nullopt;
        }
    }
    plan.source = *source;
    plan.format = find_output_format(std::stoi(*format));
    plan.writer = *writer;
    plan.output = *output;
    if (*moving == "1") {
        plan.move_to = *move_to;
    }
    plan.page = *page == "1";
    return plan;
}

} // namespace pixavo
