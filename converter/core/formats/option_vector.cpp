/*
 * Builds option vectors as plain lists of text that the option loop later walks from left to
 * right, so the order of the appends is the order in which options act and inputs are read. A
 * settings-driven vector and a command-line vector share the same middle part, made by
 * build_format_options; they differ in what surrounds it. The format's own choices come from its
 * FormatRules entry, which is called at fixed points. Nothing is kept between calls: each vector
 * depends on its arguments and the format table.
 */
#include "formats/option_vector.h"

#include "formats/format_table.h"

#include <utility>

namespace pixavo {
namespace {

void append_size_group(const JobSettings& settings, OptionVector& vector) {
    if (auto geometry = sample_geometry(settings)) {
        vector.emplace_back("-sample");
        // The geometry must directly follow "-sample", because the option loop takes the next
        // element as that option's argument.
        vector.push_back(std::move(*geometry));
    }
}

} // namespace

// Example: size "800x600" without keep_proportions and with only_shrink gives "800x600!>"; with
// keep_proportions alone it stays "800x600".
std::optional<std::string> sample_geometry(const JobSettings& settings) {
    if (settings.size.empty()) {
        return std::nullopt;
    }
    std::string geometry = settings.keep_proportions ? settings.size : settings.size + "!";
    if (settings.only_shrink) {
        geometry += ">";
    }
    return geometry;
}

void build_format_options(const OutputFormat& format, const JobSettings& settings,
                          OptionVector& vector) {
    const FormatRules& rules = format_rules(format);
    rules.own_options(settings, vector);
    append_size_group(settings, vector);
    rules.resolution_options(settings, vector);
}

std::string output_writer_name(const OutputFormat& format, const JobSettings& settings) {
    return std::string(format_rules(format).writer(settings));
}

std::string output_element(const OutputFormat* format, const JobSettings& settings,
                           const std::string& output_path) {
    const std::string writer =
        format != nullptr ? output_writer_name(*format, settings) : std::string();
    // The colon is added only with a writer: "TIFF" and "/out/a.tif" give "TIFF:/out/a.tif", while
    // an empty writer leaves the path without a leading colon.
    return writer.empty() ? output_path : writer + ":" + output_path;
}

OptionVector settings_vector(const OutputFormat& format, const JobSettings& settings,
                             const std::string& source, const std::string& output_path) {
    // Passing the address selects the pointer overload below, so this call does not recurse.
    return settings_vector(&format, settings, source, output_path);
}

OptionVector settings_vector(const OutputFormat* format, const JobSettings& settings,
                             const std::string& source, const std::string& output_path) {
    OptionVector vector{program_element};
    if (format == nullptr) {
        vector.push_back(source);
        append_size_group(settings, vector);
        append_default_resolution(settings, vector);
        vector.push_back(output_element(format, settings, output_path));
        return vector;
    }
    const FormatRules& rules = format_rules(*format);
    // These options stand ahead of the source, so the loop has already applied them to the image
    // settings when it reads the picture.
    rules.before_source(settings, vector);
    vector.push_back(source);
    build_format_options(*format, settings, vector);
    rules.before_output(settings, vector);
    vector.push_back(output_element(format, settings, output_path));
    return vector;
}

OptionVector command_line_vector(const OutputFormat& format, const JobSettings& settings,
                                 const std::string& source, const std::string& destination) {
    // The rules' before_source and before_output hooks are not called here, so the source follows
    // the program name directly.
    OptionVector vector{program_element, source};
    build_format_options(format, settings, vector);
    vector.push_back(destination);
    return vector;
}

OptionVector combined_vector(const std::vector<std::string>& files, int dpi,
                             const std::string& document) {
    OptionVector vector;
    // One slot per file and seven more: the program name and the document take two, which leaves
    // five for the PDF options before the vector has to grow.
    vector.reserve(files.size() + 7);
    vector.emplace_back(program_element);
    for (const std::string& file : files) {
        vector.push_back("JPEG:" + file);
    }
    // The document's options are those of a PDF conversion at `dpi`, and it always adjoins.
    append_pdf_document_options(dpi, vector);
    vector.push_back(document);
    return vector;
}

} // namespace pixavo
