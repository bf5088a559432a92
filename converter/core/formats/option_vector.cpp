#include "formats/option_vector.h"

#include "formats/format_table.h"

#include <utility>

namespace pixavo {
namespace {

// "-sample" with the size text; "!" asks for exactly that size, ignoring the proportions, and ">"
// only makes a picture smaller: no side grows beyond the picture's own.
void append_size_group(const JobSettings& settings, OptionVector& vector) {
    if (settings.size.empty()) {
        return;
    }
    vector.emplace_back("-sample");
    std::string geometry = settings.keep_proportions ? settings.size : settings.size + "!";
    if (settings.only_shrink) {
        geometry += ">";
    }
    vector.push_back(std::move(geometry));
}

} // namespace

void build_format_options(int format, const JobSettings& settings, OptionVector& vector) {
    const FormatRules* rules = format_rules(format);
    if (rules != nullptr) {
        rules->own_options(settings, vector);
    }
    append_size_group(settings, vector);
    if (rules != nullptr) {
        rules->resolution_options(settings, vector);
    } else {
        append_default_resolution(settings, vector);
    }
}

std::string output_writer_name(int format, const JobSettings& settings) {
    const FormatRules* rules = format_rules(format);
    return rules != nullptr ? std::string(rules->writer(settings)) : std::string();
}

std::string output_element(int format, const JobSettings& settings,
                           const std::string& output_path) {
    const std::string writer = output_writer_name(format, settings);
    return writer.empty() ? output_path : writer + ":" + output_path;
}

OptionVector settings_vector(int format, const JobSettings& settings, const std::string& source,
                             const std::string& output_path) {
    const FormatRules* rules = format_rules(format);
    OptionVector vector{program_element};
    if (rules != nullptr) {
        rules->before_source(settings, vector);
    }
    vector.push_back(source);
    build_format_options(format, settings, vector);
    if (rules != nullptr) {
        rules->before_output(settings, vector);
    }
    vector.push_back(output_element(format, settings, output_path));
    return vector;
}

OptionVector command_line_vector(int format, const JobSettings& settings, const std::string& source,
                                 const std::string& destination) {
    OptionVector vector{program_element, source};
    build_format_options(format, settings, vector);
    vector.push_back(destination);
    return vector;
}

OptionVector combined_vector(const std::vector<std::string>& files, int dpi,
                             const std::string& document) {
    OptionVector vector;
    vector.reserve(files.size() + 7);
    vector.emplace_back(program_element);
    for (const std::string& file : files) {
        vector.push_back("JPEG:" + file);
    }
    // The document's options are those of a PDF conversion at `dpi`, and it always adjoins.
    JobSettings document_settings;
    document_settings.pdf_dpi = dpi;
    document_settings.pdf_adjoin = 0;
    format_rules(format::pdf)->own_options(document_settings, vector);
    format_rules(format::pdf)->resolution_options(document_settings, vector);
    vector.emplace_back("-adjoin");
    vector.push_back(document);
    return vector;
}

} // namespace pixavo
