/*
 * Writes the tasks for a worker as length-prefixed fields and reads them back into plans. Fields
 * have no names, so encode and decode must keep the same order. The source plan announces how many
 * protected files end it, while the join plan lets its pages run to the end of the text.
 * Identities have a text form of their own, which the answers use too.
 */
#include "workers/protocol_tasks.h"

#include "workers/protocol_fields.h"

#include <cstdint>
#include <exception>
#include <utility>

namespace pixavo {

using field_text::put;
using field_text::take;

std::string encode_identity(const FileIdentity& file) {
    return std::to_string(file.device) + ":" + std::to_string(file.inode);
}

// Takes an optional so that the result of take can be passed straight in: a missing field comes
// out as no identity.
std::optional<FileIdentity> decode_identity(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const auto colon = text->find(':');
    // Exactly one colon with digits on both sides passes: "12:34" does, while ":34", "12:" and
    // "1:2:3" do not.
    if (colon == std::string::npos || colon == 0 || colon + 1 == text->size() ||
        text->find_first_not_of("0123456789:") != std::string::npos ||
        text->find(':', colon + 1) != std::string::npos) {
        return std::nullopt;
    }
    // Digits alone can still be too large a number, for which stoull throws; that too becomes no
    // value.
    try {
        return FileIdentity{static_cast<dev_t>(std::stoull(text->substr(0, colon))),
                            static_cast<ino_t>(std::stoull(text->substr(colon + 1)))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string encode_source_plan(const SourcePlan& plan) {
    std::string text;
    put(text, plan.source);
    // The format is a pointer, which means nothing in another process, so its number travels
    // instead, with -1 for none.
    put(text, std::to_string(plan.format != nullptr ? plan.format->number : -1));
    put(text, plan.writer);
    put(text, plan.output);
    // The flag keeps a missing move_to apart from an empty one, as both write an empty path field.
    put(text, plan.move_to ? "1" : "0");
    put(text, plan.move_to.value_or(""));
    put(text, plan.page ? "1" : "0");
    put(text, plan.listed ? encode_identity(*plan.listed) : std::string());
    put(text, std::to_string(plan.protect.size()));
    for (const FileIdentity& file : plan.protect) {
        put(text, encode_identity(file));
    }
    return text;
}

std::optional<SourcePlan> decode_source_plan(const std::string& text) {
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
    // When protect_count was read, so were the eight fields before it, since a failed take does
    // not move `at`. At most nine digits keep the count within what stoul can return.
    if (!protect_count || format->empty() ||
        format->find_first_not_of("0123456789-") != std::string::npos || protect_count->empty() ||
        protect_count->find_first_not_of("0123456789") != std::string::npos ||
        protect_count->size() > 9) {
        return std::nullopt;
    }
    // A count of 2 followed by a single identity is refused: the second take finds nothing, and
    // decode_identity passes that on.
    for (unsigned long count = std::stoul(*protect_count); count > 0; --count) {
        const auto file = decode_identity(take(text, at));
        if (!file) {
            return std::nullopt;
        }
        plan.protect.push_back(*file);
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    if (!listed->empty()) {
        plan.listed = decode_identity(listed);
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

std::string encode_join_plan(const JoinPlan& plan) {
    std::string text;
    put(text, std::to_string(plan.format));
    put(text, plan.document);
    // No count is needed, because the pages are the last fields; their order in the text is their
    // order in the plan.
    for (const std::string& page : plan.page_files) {
        put(text, page);
    }
    return text;
}

std::optional<JoinPlan> decode_join_plan(const std::string& text) {
    std::size_t at = 0;
    const auto format = take(text, at);
    const auto document = take(text, at);
    // Three digits at most, and no sign, so stoi below cannot throw.
    if (!document || format->empty() || format->size() > 3 ||
        format->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    JoinPlan plan{std::stoi(*format), *document, {}};
    // Every successful take moves `at` past at least a digit and a colon, so the loop ends. Text
    // that stops after the document gives a plan without pages.
    while (at < text.size()) {
        auto page = take(text, at);
        if (!page) {
            return std::nullopt;
        }
        plan.page_files.push_back(std::move(*page));
    }
    return plan;
}

} // namespace pixavo
