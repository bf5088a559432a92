/*
 * Turns settings, failures and totals into the text of the job log. Each public writer composes
 * its lines, ends them with CRLF and flushes before it returns, so its text is handed on before
 * the job's next step. Nothing is kept between calls: the order of the report is the order in
 * which the callers call. The header takes its format-specific lines from the format table.
 */
#include "conversions/job_report.h"

#include "formats/format_table.h"
#include "version.h"

#include <vector>

namespace pixavo {

namespace {

// A format number without rules adds nothing, so the header then goes from the density line
// straight to the size line.
void write_format_block(JobLog& log, const JobSettings& s) {
    const FormatRules* rules = format_rules(s.image_type);
    if (rules == nullptr) {
        return;
    }
    log.write("      image_type: " + std::string(rules->basics.label) + "\r\n");
    std::vector<std::string> lines;
    // The format's rules append their lines without an ending; the loop below adds the CRLF to
    // each.
    rules->report_lines(s, lines);
    for (const std::string& line : lines) {
        log.write(line + "\r\n");
    }
}

} // namespace

void write_report_header(JobLog& log, const JobSettings& s, const std::string& temp_path) {
    // A string copy, because a string_view cannot be joined to a literal with +.
    const std::string rule(report_rule);
    log.write(rule + "\r\n");
    log.write("Pixavo_imgmill v" + std::string(version) + "\r\n");
    log.write(rule + "\r\n\r\n");
    // Labels are padded on the left to 26 characters, the length of reproduce_path_from_source, so
    // the colons line up; a new label needs the same padding.
    log.write("               source path: \t" + shown(s.source) + "\r\n");
    log.write("               target path: \t" + shown(s.target) + "\r\n");
    log.write("                 temp path: \t" + shown(temp_path) + "\r\n");
    log.write("                 move path: \t" + shown(s.move_path) + "\r\n");
    log.write("                   recurse: \t" + std::to_string(s.recurse) + "\r\n");
    log.write("            reproduce_path: \t" + std::to_string(s.reproduce_path) + "\r\n");
    log.write("  reproduce_path_from_root: \t" + std::to_string(s.reproduce_path_from_root) +
              "\r\n");
    log.write("reproduce_path_from_source: \t" + std::to_string(s.reproduce_path_from_source) +
              "\r\n");
    log.write("                      move: \t" + std::to_string(s.move) + "\r\n");
    log.write("    reproduce_path_in_move: \t" + std::to_string(s.reproduce_path_in_move) + "\r\n");
    log.write("            only_from_root: \t" + std::to_string(s.only_from_root) + "\r\n");
    log.write("          only_from_source: \t" + std::to_string(s.only_from_source) + "\r\n");
    log.write("                   density: \t" + std::to_string(s.density) + "\r\n");
    write_format_block(log, s);
    // Padded to 16 characters like image_type, with no tab: it closes the format block's column,
    // not the one above.
    log.write("            size: " + s.size + "\r\n\r\n");
    log.write(rule + "\r\n\r\n");
    log.flush();
}

// Gives the bare number, since an unknown format has no label to show.
void write_unknown_format(JobLog& log, int format) {
    log.write("The output format " + std::to_string(format) +
              " is unknown: nothing is converted\r\n");
    log.flush();
}

void write_unreadable(JobLog& log, const std::string& file, const std::string& message) {
    log.write("The file " + shown(file) + " cannot be read by Pixavo\r\n");
    log.write(std::string("\t").append(shown(message)).append("\r\n"));
    log.flush();
}

void write_unwritten(JobLog& log, const std::string& file, const std::string& output,
                     const std::string& message) {
    // Names both paths, so that one source's failure can be told from another's with the same
    // output.
    log.write("The file " + shown(file) + " could not be written to " + shown(output) + "\r\n");
    log.write(std::string("\t").append(shown(message)).append("\r\n"));
    log.flush();
}

void write_report_summary(JobLog& log, unsigned files) {
    // The leading empty line sets the summary apart from the last conversion's lines; a count of 3
    // ends it with "converted files: 3".
    log.write("\r\n" + std::string(report_rule) + "\r\n\r\n");
    log.write("process finished\r\n");
    log.write("converted files: " + std::to_string(files) + "\r\n");
    log.flush();
}

void write_source_missing(JobLog& log, const std::string& settings_file,
                          const std::string& arguments) {
    log.write("Source key not found\r\n");
    // Flushed line by line, so this line is already handed on while the next is being composed.
    log.flush();
    log.write("iniPath: " + shown(settings_file) + "\r\n");
    log.flush();
    log.write("CmdLine: " + shown(arguments) + "\r\n");
    log.flush();
}

void write_target_missing(JobLog& log, const std::string& arguments) {
    log.write("Target key not found\r\n");
    log.write("CmdLine: " + shown(arguments) + "\r\n");
    log.flush();
}

} // namespace pixavo
