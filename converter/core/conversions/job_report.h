// The job's report in the job log: the header that repeats the settings, the summary, and the
// lines of a job that stops before its header.
#pragma once

#include "model/job_log.h"
#include "model/job_settings.h"

#include <string>

namespace pixavo {

// The rule line of the report: 47 number signs.
inline constexpr std::string_view report_rule = "###############################################";

// The header; `temp_path` is FOLDERS/temp_path, or the temporary folder when that is empty.
void write_report_header(JobLog& log, const JobSettings& settings, const std::string& temp_path);

// The line of a job whose output format number is outside the table.
void write_unknown_format(JobLog& log, int format);

// The lines of a source that gave no picture: the file, then the library's message.
void write_unreadable(JobLog& log, const std::string& file, const std::string& message);

// The lines of an output that could not be written: the source, the output, then the reason.
void write_unwritten(JobLog& log, const std::string& file, const std::string& output,
                     const std::string& message);

// The summary with the number of files handled.
void write_report_summary(JobLog& log, unsigned files);

// A job without a source folder, or without a target folder.
void write_source_missing(JobLog& log, const std::string& settings_file,
                          const std::string& arguments);
void write_target_missing(JobLog& log, const std::string& arguments);

} // namespace pixavo
