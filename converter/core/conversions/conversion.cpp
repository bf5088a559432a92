#include "conversions/conversion.h"

#include "conversions/job_report.h"
#include "formats/conversion_steps.h"
#include "formats/format_table.h"
#include "formats/option_loop.h"
#include "formats/option_vector.h"
#include "library/jpeg_reader.h"
#include "library/magick_handles.h"
#include "model/field_text.h"
#include "path_rules.h"
#include "placing/after_conversion.h"
#include "placing/file_placement.h"
#include "placing/output_naming.h"
#include "placing/output_writer.h"
#include "placing/temporary_files.h"

#include <cerrno>
#include <filesystem>
#include <utility>

namespace pixavo {

namespace {

enum class InputKind {
    Source,  // every input element reads the source, with the settings as the options left them
    OwnFile, // every input element is a file of its own, read with fresh settings
};

// How one conversion runs: its vector, its option table, how inputs are read, where the output
// goes and how it is placed.
struct ConversionRun {
    const OptionVector& vector;
    OptionTable table;
    InputKind inputs;
    OutputTarget target;
    PlaceOptions placing;
};

// Runs the option loop, applies the options and writes the output. The source is read once,
// through its open descriptor; other input files of a command line are read by their names. The
// output's path when it was written.
std::optional<std::string> run_conversion(ConversionContext& context, const OpenSource& source,
                                          const ConversionRun& run, ImageInfo* info) {
    std::string read_message;
    const InputReader reader = [&](const std::string& element) {
        std::string path = run.inputs == InputKind::Source ? source.path() : element;
        if (run.inputs == InputKind::OwnFile) {
            reset_image_info(info);
            if (path.rfind("JPEG:", 0) == 0) {
                path.erase(0, 5);
            }
            magick::set_text(info->filename, path);
        }
        JpegRead read = path == source.path() ? read_source(info, source) : read_jpeg(info, path);
        if (read.images.empty()) {
            read_message = read.message;
        }
        return std::move(read.images);
    };

    magick::ImageList images;
    const OptionLoopResult loop =
        run_option_loop(run.vector, run.table, info, images, context.log, reader);
    if (!loop.ok) {
        return std::nullopt;
    }
    if (images.empty()) {
        write_unreadable(context.log, source.path(), read_message);
        return std::nullopt;
    }
    std::string message;
    if (ended_on_option(loop.last_examined) &&
        !apply_options(info, run.vector, loop.position, images, message)) {
        write_unwritten(context.log, source.path(), run.target.path, message);
        return std::nullopt;
    }
    if (run.table == OptionTable::SettingsDriven) {
        if (const FormatRules* rules = format_rules(context.format)) {
            rules->fit_images(context.settings, info, images);
        }
    }

    before_writing_in(context, folder_of(run.target.path));
    const WriteResult written = write_output(info, images, run.target, run.placing);
    if (!written.ok) {
        write_unwritten(context.log, source.path(), run.target.path, written.message);
        return std::nullopt;
    }
    return written.path;
}

// How an output is placed: an existing output is replaced, unless the source is deleted
// afterwards (the output is then the only copy of the picture); the source itself, and the other
// files the plan protects (sources and moved files of the job), are never replaced.
PlaceOptions output_placing(const JobSettings& settings, const OpenSource& source,
                            const std::vector<FileIdentity>& protect,
                            std::filesystem::path made_below) {
    PlaceOptions placing;
    placing.replace = settings.delete_source == 0;
    placing.protect = protect;
    placing.protect.push_back(source.state().file());
    placing.made_below = std::move(made_below);
    return placing;
}

// Opens the source for its conversion; when it cannot be, says why as an unreadable file does.
std::optional<OpenSource> open_for_conversion(ConversionContext& context, const std::string& source,
                                              const std::optional<FileIdentity>& listed) {
    SourceOpening opening = OpenSource::open(source, listed);
    if (!opening.source) {
        write_unreadable(context.log, source, opening.message);
    }
    return std::move(opening.source);
}

std::optional<Converted> converted_from(const OpenSource& source, const std::string& output) {
    return Converted{source.state(), entry_identity_of(output), output};
}

// Settings-driven conversion of one planned source, without the step after it.
std::optional<Converted> convert_only(ConversionContext& context, const SourcePlan& plan,
                                      const std::filesystem::path& made_below, int folder_error) {
    const magick::ImageInfoPtr info = magick::make_image_info();
    context.progress.set_bar(15);
    info->units = PixelsPerInchResolution;
    magick::set_text(info->filename, plan.source);

    const std::optional<OpenSource> source = open_for_conversion(context, plan.source, plan.listed);
    if (!source) {
        return std::nullopt;
    }
    context.progress.set_status("Reading options...");
    const OptionVector vector =
        settings_vector(context.format, context.settings, plan.source, plan.output);
    context.progress.set_status("Writing...");

    const ConversionRun run{vector, OptionTable::SettingsDriven, InputKind::Source,
                            OutputTarget{plan.writer, plan.output, folder_error},
                            output_placing(context.settings, *source, plan.protect, made_below)};
    const auto output = run_conversion(context, *source, run, info.get());
    if (!output) {
        return std::nullopt;
    }
    context.progress.set_bar(90);
    context.progress.set_bar(95);
    return converted_from(*source, *output);
}

void remember(WrittenFiles* written, const std::optional<FileIdentity>& file) {
    if (written != nullptr && file) {
        written->outputs.insert(*file);
    }
}

} // namespace

void before_writing_in(const ConversionContext& context, const std::string& folder) {
    if (context.stale_temporaries != nullptr) {
        context.stale_temporaries->remove_once(folder);
    }
}

std::string Converted::encode() const {
    std::string text;
    field_text::put(text, source.encode());
    field_text::put(text, output ? identity_text(*output) : std::string());
    field_text::put(text, output_path);
    return text;
}

std::optional<Converted> Converted::decode(const std::string& text) {
    std::size_t at = 0;
    const auto source = field_text::take(text, at);
    const auto output = field_text::take(text, at);
    const auto output_path = field_text::take(text, at);
    if (!output_path || at != text.size()) {
        return std::nullopt;
    }
    const auto state = SourceState::decode(*source);
    if (!state) {
        return std::nullopt;
    }
    Converted converted{*state, std::nullopt, *output_path};
    if (!output->empty()) {
        converted.output = identity_from_text(output);
        if (!converted.output) {
            return std::nullopt;
        }
    }
    return converted;
}

std::optional<Converted> convert_source(ConversionContext& context, const SourcePlan& plan) {
    context.format = plan.format;
    const auto made_below =
        innermost_existing_folder(std::filesystem::path(plan.output).parent_path());
    const FolderCreation folder = create_parent_folders(plan.output);
    context.progress.show_file(plan.source);
    context.progress.set_bar(5);
    if (!folder.refused_link.empty()) {
        // Writing by the output's path would go through the link: the output is not written.
        write_unwritten(context.log, plan.source, plan.output,
                        "unable to open image `" + plan.output + "': not following `" +
                            folder.refused_link + "', a link owned by another user");
        return std::nullopt;
    }
    return convert_only(context, plan, made_below, folder ? 0 : folder.error);
}

void finish_source(ConversionContext& context, const SourcePlan& plan, const Converted& converted) {
    remember(context.written, converted.output);
    after_conversion(context.settings, plan.source, converted.source, context.log, context.progress,
                     shown(plan.source) + " converted\r\n", context.written,
                     context.stale_temporaries);
}

bool convert_by_extension(ConversionContext& context, const std::string& source,
                          const std::string& destination) {
    const auto format = format_from_extension(destination);
    if (!format) {
        return false;
    }
    context.format = *format;
    convert_file_to(context, source, destination, true);
    context.log.flush();
    return true;
}

bool convert_file_to(ConversionContext& context, const std::string& source,
                     const std::string& destination, bool log_converted) {
    const magick::ImageInfoPtr info = magick::make_image_info();
    const std::string output = normal_path_form(destination);
    const std::optional<OpenSource> opened = open_for_conversion(context, source, std::nullopt);
    if (!opened) {
        return false;
    }
    context.progress.set_status("Reading options...");
    const OptionVector vector =
        command_line_vector(context.format, context.settings, source, output);
    context.progress.set_status("Writing...");
    const ConversionRun run{vector, OptionTable::CommandLine, InputKind::OwnFile,
                            target_for_destination(output),
                            output_placing(context.settings, *opened, {}, {})};
    const auto written = run_conversion(context, *opened, run, info.get());
    if (!written) {
        return false;
    }
    const Converted converted = *converted_from(*opened, *written);
    remember(context.written, converted.output);
    after_conversion(context.settings, source, converted.source, context.log, context.progress,
                     log_converted ? shown(source) + " converted\r\n" : std::string(),
                     context.written, context.stale_temporaries);
    return true;
}

} // namespace pixavo
