#include "conversion.h"

#include "after_conversion.h"
#include "conversion_steps.h"
#include "file_placement.h"
#include "format_table.h"
#include "job_report.h"
#include "jpeg_reader.h"
#include "magick_handles.h"
#include "option_loop.h"
#include "option_vector.h"
#include "output_naming.h"
#include "output_writer.h"
#include "path_rules.h"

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

// Runs the option loop, applies the options and writes the output. True when it was written.
bool run_conversion(ConversionContext& context, const std::string& source, const ConversionRun& run,
                    ImageInfo* info) {
    std::string read_message;
    const InputReader reader = [&](const std::string& element) {
        std::string path = run.inputs == InputKind::Source ? source : element;
        if (run.inputs == InputKind::OwnFile) {
            reset_image_info(info);
            if (path.rfind("JPEG:", 0) == 0) {
                path.erase(0, 5);
            }
            magick::set_text(info->filename, path);
        }
        JpegRead read = read_jpeg(info, path);
        if (read.images.empty()) {
            read_message = read.message;
        }
        return std::move(read.images);
    };

    magick::ImageList images;
    const OptionLoopResult loop =
        run_option_loop(run.vector, run.table, info, images, context.log, reader);
    if (!loop.ok) {
        return false;
    }
    if (images.empty()) {
        write_unreadable(context.log, source, read_message);
        return false;
    }
    std::string message;
    if (ended_on_option(loop.last_examined) &&
        !apply_options(info, run.vector, loop.position, images, message)) {
        write_unwritten(context.log, source, run.target.path, message);
        return false;
    }
    if (run.table == OptionTable::SettingsDriven) {
        if (const FormatRules* rules = format_rules(context.format)) {
            rules->fit_images(context.settings, info, images);
        }
    }

    before_writing_in(context, folder_of(run.target.path));
    const WriteResult written = write_output(info, images, run.target, run.placing);
    if (!written.ok) {
        write_unwritten(context.log, source, run.target.path, written.message);
        return false;
    }
    return true;
}

// How an output is placed: an existing output is replaced, unless the source is deleted
// afterwards (the output is then the only copy of the picture); the source itself is never
// replaced.
PlaceOptions output_placing(const JobSettings& settings, const SourceIdentity& source,
                            std::filesystem::path made_below) {
    PlaceOptions placing;
    placing.replace = settings.delete_source == 0;
    placing.protect = source.content;
    placing.made_below = std::move(made_below);
    return placing;
}

} // namespace

void before_writing_in(const ConversionContext& context, const std::string& folder) {
    if (context.stale_temporaries != nullptr) {
        context.stale_temporaries->remove_once(folder);
    }
}

bool convert_listed_file(ConversionContext& context, const std::string& source) {
    return convert_planned_file(context, plan_source(context.settings, context.format, source));
}

bool convert_planned_file(ConversionContext& context, const SourcePlan& plan) {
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
    } else if (convert_file(context, plan, made_below, folder ? 0 : folder.error)) {
        context.log.write(shown(plan.source) + " converted\r\n");
    }
    context.log.flush();
    return true;
}

bool convert_file(ConversionContext& context, const SourcePlan& plan,
                  const std::filesystem::path& made_below, int folder_error) {
    const std::string& source = plan.source;
    const magick::ImageInfoPtr info = magick::make_image_info();
    context.progress.set_bar(15);
    info->units = PixelsPerInchResolution;
    magick::set_text(info->filename, source);

    const SourceIdentity identity = source_identity(source);
    context.progress.set_status("Reading options...");
    const OptionVector vector =
        settings_vector(context.format, context.settings, source, plan.output);
    context.progress.set_status("Writing...");

    const ConversionRun run{vector, OptionTable::SettingsDriven, InputKind::Source,
                            OutputTarget{plan.writer, plan.output, folder_error},
                            output_placing(context.settings, identity, made_below)};
    if (!run_conversion(context, source, run, info.get())) {
        return false;
    }
    context.progress.set_bar(90);
    context.progress.set_bar(95);
    after_conversion(context.settings, source, identity, context.log, context.progress);
    context.progress.set_bar(95);
    context.progress.pause(100);
    return true;
}

bool convert_file(ConversionContext& context, const std::string& source) {
    const SourcePlan plan = plan_source(context.settings, context.format, source);
    return convert_file(
        context, plan, innermost_existing_folder(std::filesystem::path(plan.output).parent_path()));
}

bool convert_by_extension(ConversionContext& context, const std::string& source,
                          const std::string& destination) {
    const auto format = format_from_extension(destination);
    if (!format) {
        return false;
    }
    context.format = *format;
    if (convert_file_to(context, source, destination)) {
        context.log.write(shown(source) + " converted\r\n");
    }
    context.log.flush();
    return true;
}

bool convert_file_to(ConversionContext& context, const std::string& source,
                     const std::string& destination) {
    const magick::ImageInfoPtr info = magick::make_image_info();
    const std::string output = normal_path_form(destination);
    const SourceIdentity identity = source_identity(source);
    context.progress.set_status("Reading options...");
    const OptionVector vector =
        command_line_vector(context.format, context.settings, source, output);
    context.progress.set_status("Writing...");
    const ConversionRun run{vector, OptionTable::CommandLine, InputKind::OwnFile,
                            target_for_destination(output),
                            output_placing(context.settings, identity, {})};
    if (!run_conversion(context, source, run, info.get())) {
        return false;
    }
    after_conversion(context.settings, source, identity, context.log, context.progress);
    return true;
}

} // namespace pixavo
