/*
 * Builds the plan for converting one source, turns it into one text and back, and derives the name
 * keys by which plans can be compared for clashing files. encode and decode must agree on the
 * number and order of the fields, so a change to one needs the same change in the other.
 */
#include "source_plan.h"

#include "after_conversion.h"
#include "field_text.h"
#include "option_vector.h"
#include "output_naming.h"
#include "path_rules.h"

#include <cstdint>

namespace pixavo {

using field_text::put;
using field_text::take;

namespace {

// A path with any " (n)" that a free name adds taken off its base name.
std::string name_key(const std::string& path) {
    const PathParts parts = split_path(path);
    std::string base = parts.base;
    if (!base.empty() && base.back() == ')') {
        // The last " (" counts, and only digits may stand between it and the closing bracket:
        // "trip (2) (3)" becomes "trip (2)", while "trip ()" and "trip (b)" stay whole.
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
    // A page plan claims no names, not even its source's.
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
    put(text, std::to_string(format));
    put(text, writer);
    put(text, output);
    // The flag keeps a plan without a move apart from one whose move path is empty.
    put(text, move_to ? "1" : "0");
    put(text, move_to.value_or(""));
    put(text, page ? "1" : "0");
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
    // Text left over after the seventh field is refused as well, so a longer record is not half
    // read.
    if (!page || at != text.size() || format->empty() ||
        format->find_first_not_of("0123456789-") != std::string::npos) {
        return std::nullopt;
    }
    plan.source = *source;
    plan.format = std::stoi(*format);
    plan.writer = *writer;
    plan.output = *output;
    if (*moving == "1") {
        plan.move_to = *move_to;
    }
    plan.page = *page == "1";
    return plan;
}

SourcePlan plan_source(const JobSettings& settings, int format, const std::string& source) {
    SourcePlan plan;
    plan.source = source;
    plan.format = format;
    plan.output = output_path(format, settings, settings.target, source);
    plan.writer = output_writer_name(format, settings);
    if (settings.move) {
        plan.move_to = move_destination(settings, source);
    }
    return plan;
}

} // namespace pixavo
