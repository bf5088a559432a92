#include "conversions/conversion.h"

#include "conversions/job_report.h"
#include "conversions/source_conversion.h"
#include "formats/format_table.h"
#include "formats/option_vector.h"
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
    placing.flush_now = !outputs_flushed_together(settings);
    return placing;
}

// Logs what kept a source from being converted into `output`: a refusal's lines are in the log
// already. The output's path when it was written.
std::optional<std::string> logged(ConversionContext& context, const std::string& source,
                                  const std::string& output, const ConversionResult& result) {
    switch (result.outcome) {
    case ConversionOutcome::Written:
        return result.output;
    case ConversionOutcome::Unreadable:
        write_unreadable(context.log, source, result.message);
        break;
    case ConversionOutcome::Failed:
        write_unwritten(context.log, source, output, result.message);
        break;
    case ConversionOutcome::Refused:
        break;
    }
    return std::nullopt;
}

// Writes the pictures as `target` says, placed as the settings say, in a folder cleared of what
// killed conversions left.
PictureWriter output_writer(ConversionContext& context, const OutputTarget& target,
                            const std::vector<FileIdentity>& protect,
                            const std::filesystem::path& made_below) {
    return [&context, target, protect, made_below](ImageInfo* info, magick::ImageList& images,
                                                   const OpenSource& source) {
        before_writing_in(context, folder_of(target.path));
        return write_output(info, images, target,
                            output_placing(context.settings, source, protect, made_below),
                            context.stop);
    };
}

// Writes an output made straight into a stream, placed as the pictures of output_writer are.
StreamWriter output_stream_writer(ConversionContext& context, const OutputTarget& target,
                                  const std::vector<FileIdentity>& protect,
                                  const std::filesystem::path& made_below) {
    return [&context, target, protect, made_below](const StreamFill& fill,
                                                   const OpenSource& source) {
        before_writing_in(context, folder_of(target.path));
        return write_output_stream(fill, target,
                                   output_placing(context.settings, source, protect, made_below),
                                   context.stop);
    };
}

// Settings-driven conversion of one planned source, without the step after it.
SourceConverted convert_only(ConversionContext& context, const SourcePlan& plan,
                             const std::filesystem::path& made_below, int folder_error) {
    context.progress.set_bar(15);
    const OptionVector vector =
        settings_vector(*plan.format, context.settings, plan.source, plan.output);
    const OutputTarget target{plan.writer, plan.output, folder_error};
    const ConversionResult result = convert_one(
        {context.settings, *plan.format, plan.source, plan.listed, vector, ConversionKind::Single},
        context.log, context.progress, output_writer(context, target, plan.protect, made_below),
        output_stream_writer(context, target, plan.protect, made_below));
    const auto output = logged(context, plan.source, target.path, result);
    if (!output) {
        if (result.outcome == ConversionOutcome::Unreadable) {
            return {std::nullopt, result.source};
        }
        return {};
    }
    // The bar goes to 90 and at once to 95: the written and the finished step, in their order.
    context.progress.set_bar(90);
    context.progress.set_bar(95);
    return {Converted{*result.source, entry_identity_of(*output), *output}, std::nullopt};
}

// Remembers the output placed at `path` as the file `file`, while its name still leads to it. A
// job's output made of a walked source is remembered with the source's state and the settings
// it was made with, so that a later scan cycle knows it as done.
void remember(ConversionContext& context, const std::string& path,
              const std::optional<FileIdentity>& file, const SourcePlan* plan = nullptr,
              const SourceState* source = nullptr) {
    if (context.written == nullptr || !file) {
        return;
    }
    const auto placed = stamp_of(path);
    if (!placed || placed->file != *file) {
        return;
    }
    context.written->add_output(path, placed->without_change_time());
    if (plan != nullptr && source != nullptr) {
        context.written->add_converted(plan->source, source->stamp(),
                                       output_settings_text(context.settings), *file);
    }
}

} // namespace

void before_writing_in(const ConversionContext& context, const std::string& folder) {
    if (context.stale_temporaries != nullptr) {
        context.stale_temporaries->remove_once(folder);
    }
}

SourceConverted convert_source(ConversionContext& context, const SourcePlan& plan) {
    const auto made_below =
        innermost_existing_folder(std::filesystem::path(plan.output).parent_path());
    // When the source goes after its conversion, the output is the only copy of the picture: it
    // goes only into folders that no other user can empty.
    const bool only_copy = context.settings.move || context.settings.delete_source;
    const FolderCreation folder =
        only_copy ? create_owned_parent_folders(context.settings.target, plan.output)
                  : create_parent_folders(plan.output);
    context.progress.show_file(plan.source);
    context.progress.set_bar(5);
    if (!folder.refused_link.empty()) {
        // Writing by the output's path would go through the link: the output is not written.
        write_unwritten(context.log, plan.source, plan.output,
                        "unable to open image `" + plan.output + "': not following `" +
                            folder.refused_link + "', a link owned by another user");
        return {};
    }
    if (!folder.foreign_folder.empty()) {
        write_unwritten(context.log, plan.source, plan.output,
                        "unable to open image `" + plan.output +
                            "': " + only_copy_refusal(folder.foreign_folder));
        return {};
    }
    return convert_only(context, plan, made_below, folder ? 0 : folder.error);
}

void finish_source(ConversionContext& context, const SourcePlan& plan, const Converted& converted) {
    if (context.converted != nullptr) {
        ++*context.converted;
    }
    remember(context, converted.output_path, converted.output, &plan, &converted.source);
    after_conversion(context.settings, plan.source, converted.source, context.log, context.progress,
                     shown(plan.source) + " converted\r\n", context.written,
                     context.stale_temporaries);
}

namespace {

// Command-line conversion of one source into `destination`, with its lines in the log and the
// step after it when the output was written.
ConversionResult convert_named(ConversionContext& context, const OutputFormat& format,
                               const std::string& source, const std::string& destination,
                               ConvertedLine converted_line) {
    const std::string output = normal_path_form(destination);
    const OptionVector vector = command_line_vector(format, context.settings, source, output);
    const OutputTarget target = target_for_destination(output);
    const std::vector<FileIdentity> protect;
    ConversionResult result = convert_one(
        {context.settings, format, source, std::nullopt, vector, ConversionKind::CommandLine},
        context.log, context.progress, output_writer(context, target, protect, {}),
        output_stream_writer(context, target, protect, {}));
    const auto written = logged(context, source, target.path, result);
    if (!written) {
        return result;
    }
    remember(context, *written, entry_identity_of(*written));
    if (context.converted != nullptr) {
        ++*context.converted;
    }
    after_conversion(context.settings, source, *result.source, context.log, context.progress,
                     converted_line == ConvertedLine::logged ? shown(source) + " converted\r\n"
                                                             : std::string(),
                     context.written, context.stale_temporaries);
    return result;
}

} // namespace

std::optional<ConversionResult> convert_by_extension(ConversionContext& context,
                                                     const std::string& source,
                                                     const std::string& destination) {
    const OutputFormat* format =
        find_output_format(format_from_extension(destination).value_or(-1));
    if (format == nullptr) {
        return std::nullopt;
    }
    ConversionResult result =
        convert_named(context, *format, source, destination, ConvertedLine::logged);
    context.log.flush();
    return result;
}

bool convert_file_to(ConversionContext& context, const OutputFormat& format,
                     const std::string& source, const std::string& destination,
                     ConvertedLine converted_line) {
    return convert_named(context, format, source, destination, converted_line).outcome ==
           ConversionOutcome::Written;
}

} // namespace pixavo
