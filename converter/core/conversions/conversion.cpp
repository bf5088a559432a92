#include "conversion.h"

#include "after_conversion.h"
#include "conversion_steps.h"
#include "job_report.h"
#include "jpeg_reader.h"
#include "magick_handles.h"
#include "option_loop.h"
#include "option_vector.h"
#include "output_formats.h"
#include "output_naming.h"
#include "output_writer.h"
#include "path_rules.h"

#include <utility>

namespace pixavo {

namespace {

// Makes the BMP writer give each variant the depth its label promises. Left to itself it keeps a
// photo in 24 bits but a picture of few colours in a palette, compresses every 8-bit palette unless
// told not to, and turns a black-and-white picture into an 8-bit one to compress it (run-length
// coding exists for 4 and 8 bits only). So: black and white is always 1 bit and uncompressed,
// 256 colours is an 8-bit palette compressed only when asked, 16 million colours is 24 bits.
void fit_bmp_variant(int format, const JobSettings& settings, ImageInfo* info,
                     magick::ImageList& images) {
    if (format != pixavo::format::bmp) {
        return;
    }
    const bool run_length =
        settings.bmp_compress && settings.bmp_type != 0 && settings.bmp_type != 2;
    info->compression = run_length ? RLECompression : NoCompression;
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        image->compression = info->compression;
        if (settings.bmp_type == 2) {
            SetImageStorageClass(image, DirectClass);
        }
    }
}

enum class InputKind {
    Source,  // every input element reads the source, with the settings as the options left them
    OwnFile, // every input element is a file of its own, read with fresh settings
};

// Runs the option loop, applies the options and writes the output. True when it was written.
bool run_conversion(ConversionContext& context, const std::string& source,
                    const OptionVector& vector, OptionTable table, InputKind inputs,
                    ImageInfo* info) {
    std::string read_message;
    const InputReader reader = [&](const std::string& element) {
        std::string path = inputs == InputKind::Source ? source : element;
        if (inputs == InputKind::OwnFile) {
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
    const OptionLoopResult loop = run_option_loop(vector, table, info, images, context.log, reader);
    if (!loop.ok) {
        return false;
    }
    if (images.empty()) {
        write_unreadable(context.log, source, read_message);
        return false;
    }
    const OutputTarget target = parse_output_element(vector.at(loop.position));
    std::string message;
    if (ended_on_option(loop.last_examined) &&
        !apply_options(info, vector, loop.position, images, message)) {
        write_unwritten(context.log, source, target.path, message);
        return false;
    }
    if (table == OptionTable::SettingsDriven) {
        fit_bmp_variant(context.format, context.settings, info, images);
    }

    const WriteResult written =
        write_output(info, images, target, context.settings.delete_source != 0);
    if (!written.ok) {
        write_unwritten(context.log, source, target.path, written.message);
        return false;
    }
    return true;
}

} // namespace

bool convert_listed_file(ConversionContext& context, const std::string& source) {
    prepare_output_folder(context.format, context.settings, context.settings.target, source);
    context.progress.show_file(source);
    context.progress.set_bar(5);
    if (convert_file(context, source)) {
        context.log.write(shown(source) + " converted\r\n");
    }
    context.log.flush();
    return true;
}

bool convert_planned_file(ConversionContext& context, const SourcePlan& plan) {
    return convert_listed_file(context, plan.source);
}

bool convert_file(ConversionContext& context, const std::string& source) {
    const magick::ImageInfoPtr info = magick::make_image_info();
    context.progress.set_bar(15);
    info->units = PixelsPerInchResolution;
    magick::set_text(info->filename, source);

    const std::string output =
        output_path(context.format, context.settings, context.settings.target, source);
    context.progress.set_status("Reading options...");
    const OptionVector vector = settings_vector(context.format, context.settings, source, output);
    context.progress.set_status("Writing...");

    if (!run_conversion(context, source, vector, OptionTable::SettingsDriven, InputKind::Source,
                        info.get())) {
        return false;
    }
    context.progress.set_bar(90);
    context.progress.set_bar(95);
    after_conversion(context.settings, source, context.log, context.progress);
    context.progress.set_bar(95);
    context.progress.pause(100);
    return true;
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
    context.progress.set_status("Reading options...");
    const OptionVector vector = command_line_vector(context.format, context.settings, source,
                                                    normal_path_form(destination));
    context.progress.set_status("Writing...");
    if (!run_conversion(context, source, vector, OptionTable::CommandLine, InputKind::OwnFile,
                        info.get())) {
        return false;
    }
    after_conversion(context.settings, source, context.log, context.progress);
    return true;
}

} // namespace pixavo
