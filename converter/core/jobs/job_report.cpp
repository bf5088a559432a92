/*
 * Turns job settings and job events into the lines of the text report. Each block that callers can
 * request ends with a flush, so it reaches the log before the job goes on; the format block is
 * written inside the header and relies on the header's flush. Paths, messages and command-line
 * text go through shown(), so a line break inside them cannot start a new report line. Numbers
 * from the settings become names through small tables, and a number outside its table leaves its
 * line out.
 */
#include "job_report.h"

#include "output_formats.h"
#include "version.h"

#include <array>

namespace pixavo {

namespace {

// The name at `index` of a table of names, or nothing outside it.
template <std::size_t N> const char* name_at(const std::array<const char*, N>& names, int index) {
    // The sign is tested before the cast, since a negative index turned into std::size_t would
    // become a huge one. With the four PostScript compressions, index 3 gives "ZIP" and index 4
    // gives nullptr.
    return index >= 0 && index < static_cast<int>(N) ? names[static_cast<std::size_t>(index)]
                                                     : nullptr;
}

// The position in each of these tables is the number stored in the settings, so reordering entries
// changes what the report says. A bmp_type of 1 reads "256 colors".
constexpr std::array<const char*, 3> bmp_depths = {"Black & white", "256 colors",
                                                   "16 million colors"};
constexpr std::array<const char*, 8> ps_types = {"PS",  "PS2", "PS3",  "EPI",
                                                 "EPS", "EPT", "EPSI", "EPSF"};
constexpr std::array<const char*, 4> ps_compressions = {"JPEG", "LZW", "RLE", "ZIP"};
// Here 0 is a real choice, "none", so the compressions start at 1, unlike the PostScript table,
// where 0 is already "JPEG".
constexpr std::array<const char*, 7> tiff_compressions = {"none", "FAX3", "GROUP4", "JPEG",
                                                          "LZW",  "RLE",  "ZIP"};

// Writes the image type line and then the details of the formats that have some. An unknown number
// writes nothing at all, so the header simply continues with the size line.
void write_format_block(JobLog& log, const JobSettings& s, int format) {
    const OutputFormat* entry = find_output_format(format);
    if (entry == nullptr) {
        return;
    }
    log.write("      image_type: " + std::string(entry->label) + "\r\n");
    switch (format) {
    case format::bmp:
        if (const char* depth = name_at(bmp_depths, s.bmp_type)) {
            log.write("         ps_type: " + std::string(depth) + "\r\n");
        }
        break;
    case format::png:
        log.write("         quality: " + std::to_string(s.png_quality) + "\r\n");
        // The flag is promoted to int, so it prints as 1 or 0, as the flags in the header do.
        log.write("     progressive: " + std::to_string(s.png_progressive) + "\r\n");
        break;
    case format::ps:
        if (const char* type = name_at(ps_types, s.ps_type)) {
            log.write("         ps_type: " + std::string(type) + "\r\n");
        }
        if (const char* compression = name_at(ps_compressions, s.ps_compress)) {
            log.write("     ps_compress: " + std::string(compression) + "\r\n");
        }
        break;
    case format::tiff:
        if (const char* compression = name_at(tiff_compressions, s.tiff_compress)) {
            log.write("     compression: " + std::string(compression) + "\r\n");
        }
        log.write("vert. resolution: " + std::to_string(s.tiff_dpi_v) + "\r\n");
        break;
    // Other known formats get the image type line alone.
    default:
        break;
    }
}

} // namespace

// The temporary path comes from the parameter, not from the settings, so the report shows the one
// the caller passes.
void write_report_header(JobLog& log, const JobSettings& s, const std::string& temp_path) {
    // A std::string copy lets the rule be joined to the line ends with + below.
    const std::string rule(report_rule);
    log.write(rule + "\r\n");
    log.write("Pixavo_imgmill v" + std::string(version) + "\r\n");
    log.write(rule + "\r\n\r\n");
    log.write("               source path: \t" + shown(s.source) + "\r\n");
    log.write("               target path: \t" + shown(s.target) + "\r\n");
    log.write("                 temp path: \t" + shown(temp_path) + "\r\n");
    log.write("                 move path: \t" + shown(s.move_path) + "\r\n");
    log.write("                   recurse: \t" + std::to_string(s.recurse) + "\r\n");
    log.write("            reproduce_path: \t" + std::to_string(s.reproduce_path) + "\r\n");
    log.write("  reproduce_path_from_root: \t" + std::to_string(s.reproduce_path_from_root) +
              "\r\n");
    log.write("                      move: \t" + std::to_string(s.move) + "\r\n");
    log.write("    reproduce_path_in_move: \t" + std::to_string(s.reproduce_path_in_move) + "\r\n");
    log.write("            only_from_root: \t" + std::to_string(s.only_from_root) + "\r\n");
    log.write("                   density: \t" + std::to_string(s.density) + "\r\n");
    write_format_block(log, s, s.image_type);
    log.write("            size: " + s.size + "\r\n\r\n");
    log.write(rule + "\r\n\r\n");
    log.flush();
}

// Names the rejected number, which the header leaves out because its format block stays silent for
// it.
void write_unknown_format(JobLog& log, int format) {
    log.write("The output format " + std::to_string(format) +
              " is unknown: nothing is converted\r\n");
    log.flush();
}

// The reason goes on a second line, indented by a tab, so it reads as belonging to the file named
// above it.
void write_unreadable(JobLog& log, const std::string& file, const std::string& message) {
    log.write("The file " + shown(file) + " cannot be read by Pixavo\r\n");
    log.write("\t" + shown(message) + "\r\n");
    log.flush();
}

// Names both ends of the failed conversion, the input and the output path, before the indented
// reason.
void write_unwritten(JobLog& log, const std::string& file, const std::string& output,
                     const std::string& message) {
    log.write("The file " + shown(file) + " could not be written to " + shown(output) + "\r\n");
    log.write("\t" + shown(message) + "\r\n");
    log.flush();
}

// Closes the report with the caller's count; nothing is counted here.
void write_report_summary(JobLog& log, unsigned files) {
    log.write("\r\n" + std::string(report_rule) + "\r\n\r\n");
    log.write("process finished\r\n");
    log.write("converted files: " + std::to_string(files) + "\r\n");
    log.flush();
}

// Flushes after every line, so the lines already written are in the log even if the job ends
// before the last one.
void write_source_missing(JobLog& log, const std::string& settings_file,
                          const std::string& arguments) {
    log.write("Source key not found\r\n");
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
