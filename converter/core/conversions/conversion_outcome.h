// What became of one source's conversion. Kept apart from the conversion itself, so that the job
// and its workers can pass outcomes on without the image library's headers.
#pragma once

#include "placing/open_source.h"

#include <optional>
#include <string>

namespace pixavo {

// What became of one source.
enum class ConversionOutcome {
    Written,    // the output holds the picture
    Unreadable, // the source gave no picture
    Refused,    // an option check failed; the option loop's lines say why
    Failed,     // the picture was read but the output could not be written
};

struct ConversionResult {
    ConversionOutcome outcome = ConversionOutcome::Failed;
    std::string message;               // unreadable or failed: why
    std::optional<SourceState> source; // written, or opened but unreadable: the source as read
    std::string output;                // written: where the output went
};

} // namespace pixavo
