// What happens to a source after its conversion: moved into the move folder, deleted, or left.
#pragma once

#include "file_placement.h"
#include "job_log.h"
#include "job_settings.h"
#include "progress.h"

#include <optional>
#include <string>

namespace pixavo {

enum class MoveOutcome { Moved, CopyFailed };

// Which file a converted source was, taken before its conversion: the entry in its folder and the
// file it leads to. Moves and deletes act on that file only.
struct SourceIdentity {
    std::optional<FileIdentity> entry;
    std::optional<FileIdentity> content;
};

SourceIdentity source_identity(const std::string& source);

// The destination of a moved source before a free name is chosen, in normal form.
std::string move_destination(const JobSettings& settings, const std::string& source);

// Copies the source to its destination in the move folder (creating the folders it needs), makes
// the copy durable, and only then deletes the source. An existing file is never replaced: the copy
// takes the first free name. A destination that is the source itself leaves it where it is. Logs
// "The file %s has been moved to %s" or "The file %s could not be moved to %s", flushes the log
// and sets the bar to 95.
MoveOutcome move_source(const JobSettings& settings, const std::string& source,
                        const SourceIdentity& identity, JobLog& log, Progress& progress);

// Removes the source when it is still the file that was converted; a failure is logged as
// "The file %s could not be deleted" with the reason on a line of its own.
void delete_source(const std::string& source, const SourceIdentity& identity, JobLog& log);

// The calling rule after a conversion that wrote its output: the move when PARAMS/move is set,
// else the delete when PARAMS/delete is set.
void after_conversion(const JobSettings& settings, const std::string& source,
                      const SourceIdentity& identity, JobLog& log, Progress& progress);

} // namespace pixavo
