// What happens to a source after its conversion: moved into the move folder, deleted, or left.
#pragma once

#include "model/job_log.h"
#include "model/job_settings.h"
#include "model/progress.h"
#include "placing/file_placement.h"
#include "placing/open_source.h"

#include <optional>
#include <string>
#include <string_view>

namespace pixavo {

enum class MoveOutcome { Moved, CopyFailed, Kept };

// The destination of a moved source before a free name is chosen, in normal form: in the move
// folder, below it the source's whole folder path (reproduce_path_in_move), its own folder
// (with only_from_root) or the folders below the settings' source folder (with only_from_source,
// which wins over only_from_root).
std::string move_destination(const JobSettings& settings, const std::string& source);

// Copies the open source to its destination in the move folder (creating the folders it needs),
// exactly the bytes it held when it was opened and with its permission bits only (never set-id or
// sticky bits), makes the copy durable, logs "The file %s has been moved to %s", and only once that
// line is in the log removes the source, while its name still leads to it unchanged. A source that
// cannot be removed is not copied: it keeps its place and "The file %s could not be moved to %s"
// is logged with the reason on a line of its own (should its removal fail all the same, the copy
// is removed again, so that nothing piles up); a source that changed meanwhile is kept ("The file
// %s changed during its conversion and was kept"). An existing file is never replaced: the copy
// takes the first free name; but a file of the running user's own at the destination that holds
// exactly the source's bytes, the copy of a move ended before it removed the source, is taken as
// the copy. A destination that is the source itself leaves it where it is. A failed copy logs
// "The file %s could not be moved to %s". Flushes the log and sets the bar to 95. The copy's
// identity goes into `written`.
// Before the first copy of a job into a folder, what ended processes left there is removed
// (`stale`, when given).
MoveOutcome move_source(const JobSettings& settings, const OpenSource& source, JobLog& log,
                        Progress& progress, WrittenFiles* written = nullptr,
                        StaleTemporaries* stale = nullptr);

// Removes the source while its name still leads to it unchanged; a failure is logged as
// "The file %s could not be deleted" with the reason on a line of its own, a changed source as
// kept.
void delete_source(const OpenSource& source, JobLog& log);

// Whether the outputs of a job with these settings may reach the disk together when the job ends,
// instead of each before the next step: no source is moved or deleted after its conversion, so a
// crash before the end loses nothing that the job cannot make again. A source is removed only
// once its output is on disk.
bool outputs_flushed_together(const JobSettings& settings);

// The calling rule after a conversion that wrote its output from the source in `state`: the move
// when PARAMS/move is set, else the delete when PARAMS/delete is set. The source is opened again
// and acted on only while it is still that file in that state. `closing_line` (may be empty) is
// written after the move's line, or before the delete, so that the log tells of every source
// before it is removed; nothing is moved or deleted once the log cannot be written.
void after_conversion(const JobSettings& settings, const std::string& source,
                      const SourceState& state, JobLog& log, Progress& progress,
                      std::string_view closing_line = {}, WrittenFiles* written = nullptr,
                      StaleTemporaries* stale = nullptr);

} // namespace pixavo
