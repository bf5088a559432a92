// What happens to a source after its conversion: moved into the move folder, deleted, or left.
#pragma once

#include "job_log.h"
#include "job_settings.h"
#include "progress.h"

#include <string>

namespace pixavo {

enum class MoveOutcome { Moved, CopyFailed };

// The destination of a moved source before a free name is chosen, in normal form.
std::string move_destination(const JobSettings& settings, const std::string& source);

// Copies the source to its destination in the move folder (creating the folders it needs), makes
// the copy durable, and only then deletes the source. An existing file is never replaced: the copy
// takes the first free name. Logs "The file %s has been moved to %s" or "The file %s could not be
// moved to %s", flushes the log and sets the bar to 95.
MoveOutcome move_source(const JobSettings& settings, const std::string& source, JobLog& log,
                        Progress& progress);

// Removes the source; failures are not reported.
void delete_source(const std::string& source);

// The calling rule after a conversion that wrote its output: the move when PARAMS/move is set,
// then the delete when PARAMS/delete is set, unless the move's copy failed.
void after_conversion(const JobSettings& settings, const std::string& source, JobLog& log,
                      Progress& progress);

} // namespace pixavo
