/*
 * Writes the values a worker answers with as length-prefixed fields and reads them back. Each
 * encode and its decode agree only by field order, so a change to one needs the same change in the
 * other. A source state is itself a run of fields, carried whole as one field inside the other two
 * values. An empty field there stands for an absent value, and a decode refuses text with anything
 * left over.
 */
#include "workers/protocol_answers.h"

#include "workers/protocol_fields.h"
#include "workers/protocol_tasks.h"

namespace pixavo {

using field_text::put;
using field_text::take;

namespace {

std::optional<long long> number(const std::optional<std::string>& field) {
    if (!field || field->empty() || field->find_first_not_of("0123456789-") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoll(*field);
}

} // namespace

std::string encode_source_state(const SourceState& state) {
    std::string text;
    // This order is the format: decode_source_state picks the values by position, so a new one
    // needs a place in both and a larger array there.
    for (const long long value :
         {static_cast<long long>(state.device), static_cast<long long>(state.inode),
          static_cast<long long>(state.size), static_cast<long long>(state.modified_s),
          static_cast<long long>(state.modified_ns), static_cast<long long>(state.changed_s),
          static_cast<long long>(state.changed_ns), static_cast<long long>(state.links)}) {
        put(text, std::to_string(value));
    }
    return text;
}

std::optional<SourceState> decode_source_state(const std::string& text) {
    std::size_t at = 0;
    long long values[8];
    for (long long& value : values) {
        const auto field = number(take(text, at));
        if (!field) {
            return std::nullopt;
        }
        value = *field;
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return SourceState{static_cast<dev_t>(values[0]), static_cast<ino_t>(values[1]),
                       static_cast<off_t>(values[2]), values[3],
                       static_cast<long>(values[4]),  values[5],
                       static_cast<long>(values[6]),  static_cast<nlink_t>(values[7])};
}

std::string encode_converted(const Converted& converted) {
    std::string text;
    put(text, encode_source_state(converted.source));
    // An encoded identity holds at least a colon, so an empty field can only mean that there is no
    // output.
    put(text, converted.output ? encode_identity(*converted.output) : std::string());
    put(text, converted.output_path);
    return text;
}

std::optional<Converted> decode_converted(const std::string& text) {
    std::size_t at = 0;
    const auto source = take(text, at);
    const auto output = take(text, at);
    const auto output_path = take(text, at);
    // Testing the last field covers all three: a failed take leaves `at` where it was, so each
    // take after it fails too.
    if (!output_path || at != text.size()) {
        return std::nullopt;
    }
    const auto state = decode_source_state(*source);
    if (!state) {
        return std::nullopt;
    }
    Converted converted{*state, std::nullopt, *output_path};
    if (!output->empty()) {
        // A field that is filled but is no identity refuses the whole text, rather than passing
        // for a missing output.
        converted.output = decode_identity(output);
        if (!converted.output) {
            return std::nullopt;
        }
    }
    return converted;
}

// Outcome 2 with the message "no", no lines and no source becomes "1:22:no0:0:".
std::string encode_page_result(const PageResult& result) {
    std::string text;
    put(text, std::to_string(static_cast<int>(result.outcome)));
    put(text, result.message);
    put(text, result.lines);
    put(text, result.source ? encode_source_state(*result.source) : std::string());
    return text;
}

std::optional<PageResult> decode_page_result(const std::string& text) {
    std::size_t at = 0;
    const auto outcome = take(text, at);
    const auto message = take(text, at);
    const auto lines = take(text, at);
    const auto source = take(text, at);
    // The outcome must be one digit from 0 to 3, which keeps the cast below within those values;
    // an outcome numbered higher needs this range widened.
    if (!source || at != text.size() || outcome->size() != 1 || (*outcome)[0] < '0' ||
        (*outcome)[0] > '3') {
        return std::nullopt;
    }
    PageResult result{static_cast<ConversionOutcome>((*outcome)[0] - '0'), *message, *lines,
                      std::nullopt};
    if (!source->empty()) {
        result.source = decode_source_state(*source);
        if (!result.source) {
            return std::nullopt;
        }
    }
    return result;
}

} // namespace pixavo
