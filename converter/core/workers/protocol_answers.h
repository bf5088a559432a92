// What a worker's answers carry, as message text: the state of a source as it was read, what a
// conversion that wrote its output leaves for the step after it, and a page's result. Each decode
// gives back exactly what its encode was given, and no value for text that is not such a value.
#pragma once

#include "conversions/conversion.h"
#include "conversions/document_page.h"
#include "placing/open_source.h"

#include <optional>
#include <string>

namespace pixavo {

std::string encode_source_state(const SourceState& state);
std::optional<SourceState> decode_source_state(const std::string& text);

std::string encode_converted(const Converted& converted);
std::optional<Converted> decode_converted(const std::string& text);

std::string encode_page_result(const PageResult& result);
std::optional<PageResult> decode_page_result(const std::string& text);

} // namespace pixavo
