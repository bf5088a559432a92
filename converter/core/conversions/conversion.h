// Converting one source picture into one output file.
#pragma once

#include "job_log.h"
#include "job_settings.h"
#include "progress.h"
#include "source_plan.h"

#include <string>

namespace pixavo {

// What every conversion of a run shares.
struct ConversionContext {
    const JobSettings& settings;
    int format; // the run's output format number
    JobLog& log;
    Progress& progress;
};

// Converts a source found by the job into the target folder: prepares the output folder, shows
// the file, converts it and logs "<source> converted" when that succeeded. Always true.
bool convert_listed_file(ConversionContext& context, const std::string& source);

// The same for a source whose plan was made beforehand (by another process, say).
bool convert_planned_file(ConversionContext& context, const SourcePlan& plan);

// Settings-driven conversion of one source into the target folder, then the move or delete of the
// source. False when nothing was written.
bool convert_file(ConversionContext& context, const std::string& source);

// Conversion named on the command line: the output format comes from the destination's extension
// and stays the run's format. False when the extension names no format (nothing is converted or
// logged); otherwise true whatever the conversion's result, with "<source> converted" logged on
// success.
bool convert_by_extension(ConversionContext& context, const std::string& source,
                          const std::string& destination);

// Command-line conversion of one source into `destination` with the run's output format.
bool convert_file_to(ConversionContext& context, const std::string& source,
                     const std::string& destination);

} // namespace pixavo
