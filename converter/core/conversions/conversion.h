// Converting one source picture into one output file.
#pragma once

#include "conversions/conversion_outcome.h"
#include "model/job_log.h"
#include "model/job_settings.h"
#include "model/progress.h"
#include "model/source_plan.h"
#include "placing/file_placement.h"
#include "placing/open_source.h"
#include "placing/temporary_files.h"

#include <optional>
#include <stop_token>
#include <string>

namespace pixavo {

// What every conversion of a run shares.
struct ConversionContext {
    const JobSettings& settings;
    // The run's output format, as the settings give it (none when they name none: a single-file
    // run goes by its destination's extension); a plan and a command-line conversion carry the
    // format they convert to.
    const OutputFormat* format;
    JobLog& log;
    Progress& progress;
    WrittenFiles* written = nullptr; // where the files the job writes are remembered, if anywhere
    // The folders the job has cleared of what killed conversions left; none: they are not looked
    // at.
    StaleTemporaries* stale_temporaries = nullptr;
    // The stop the conversions follow: once it is requested, no output is placed. None: never
    // stopped.
    std::stop_token stop = {};
    // Counts the sources converted (their outputs placed, or their pages in a document placed);
    // none: not counted.
    unsigned* converted = nullptr;
};

// What a conversion that wrote its output leaves for the step after it.
struct Converted {
    SourceState source;                 // the source as it was read
    std::optional<FileIdentity> output; // the output file
    std::string output_path;            // where it was placed
};

// What the conversion of a planned source came to, for the step after it: what a written output
// leaves, or the source as it was read when it was opened but could not be read as a picture.
struct SourceConverted {
    std::optional<Converted> converted;
    std::optional<SourceState> unreadable;
};

// Removes what killed conversions left in `folder`, once per job, before the job first writes
// there.
void before_writing_in(const ConversionContext& context, const std::string& folder);

// Converts a source found by the job as its plan says: prepares the output folder, shows the
// file and converts it, with its lines in the context's log, but neither moves nor deletes the
// source nor logs "converted": finish_source does. Nothing converted when nothing was written.
SourceConverted convert_source(ConversionContext& context, const SourcePlan& plan);

// The step after a conversion that wrote its output: the move or delete as the settings say, with
// "<source> converted" logged before the source is removed (after a move's line); the output and
// any moved copy are added to the context's written files.
void finish_source(ConversionContext& context, const SourcePlan& plan, const Converted& converted);

// Conversion named on the command line: the output format comes from the destination's
// extension. No value when the extension names no format (nothing is converted or logged);
// otherwise what the conversion came to, with "<source> converted" logged on success and the
// lines of its failure logged otherwise.
std::optional<ConversionResult> convert_by_extension(ConversionContext& context,
                                                     const std::string& source,
                                                     const std::string& destination);

// Whether a command-line conversion logs "<source> converted" once its output is written, before
// the source is moved or deleted.
enum class ConvertedLine { omitted, logged };

// Command-line conversion of one source into `destination` with output format `format`. False
// when no output was written.
bool convert_file_to(ConversionContext& context, const OutputFormat& format,
                     const std::string& source, const std::string& destination,
                     ConvertedLine converted_line = ConvertedLine::omitted);

} // namespace pixavo
