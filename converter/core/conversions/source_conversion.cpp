#include "conversions/source_conversion.h"

#include "conversions/kept_jpeg.h"
#include "documents/pdf_join.h"
#include "formats/conversion_steps.h"
#include "formats/format_table.h"
#include "formats/option_loop.h"
#include "library/jpeg_frame.h"
#include "library/jpeg_reader.h"
#include "library/picture_metadata.h"

#include <utility>

namespace pixavo {

namespace {

OptionTable option_table(ConversionKind kind) {
    return kind == ConversionKind::CommandLine ? OptionTable::CommandLine
                                               : OptionTable::SettingsDriven;
}

bool inputs_are_own_files(ConversionKind kind) {
    return kind != ConversionKind::Single;
}

ConversionResult outcome(ConversionOutcome kind, std::string message = {}) {
    return {kind, std::move(message), std::nullopt, {}};
}

// The PDF page that holds the source's JPEG data as it is; none when the data cannot be kept so
// (or cannot be read: the decoder's reading then says why). A page turned upright is turned by the
// reader, as its orientation says; a mirrored picture cannot be shown so. Without the camera data,
// the page keeps the data without the segments that hold it.
std::optional<ConversionResult> convert_keeping_jpeg(const SourceConversion& conversion,
                                                     const OpenSource& source,
                                                     const StreamWriter& write) {
    Result<std::string> read = source.read();
    if (!read) {
        return std::nullopt;
    }
    std::optional<std::string> data = std::move(*read);
    std::optional<int> rotation = 0;
    if (turns_upright(conversion.settings)) {
        rotation = upright_rotation(jpeg_exif_orientation(*data));
        if (!rotation) {
            return std::nullopt;
        }
    }
    if (conversion.settings.strip != 0) {
        data = jpeg_without_private_segments(*data);
        if (!data) {
            return std::nullopt;
        }
    }
    std::optional<JpegPage> page = kept_jpeg_page(*data, pdf_resolution(conversion.settings));
    if (!page) {
        return std::nullopt;
    }
    page->rotation = *rotation;
    const Result<std::string> written =
        write([&page](std::FILE* file) { return write_jpeg_page(file, *page); }, source);
    if (!written) {
        return outcome(ConversionOutcome::Failed, written.error().message);
    }
    return ConversionResult{ConversionOutcome::Written, {}, source.state(), *written};
}

// Writes the finished pictures: by the format's own writer where the settings ask for what the
// library cannot pass on and the output is a single file, else by the library's.
Result<std::string> write_pictures(const SourceConversion& conversion, ImageInfo* info,
                                   magick::ImageList& images, const OpenSource& source,
                                   const PictureWriter& write, const StreamWriter& write_stream) {
    const OwnPictureWriter own = format_rules(conversion.format).own_writer(conversion.settings);
    if (own == nullptr || !write_stream) {
        return write(info, images, source);
    }
    return write_stream(
        [&](std::FILE* file) { return own(conversion.settings, info, images, file); }, source);
}

} // namespace

ConversionResult convert_one(const SourceConversion& conversion, JobLog& option_lines,
                             Progress& progress, const PictureWriter& write,
                             const StreamWriter& write_stream) {
    const magick::ImageInfoPtr info = magick::make_image_info();
    ImageInfo* const settings = info.get();
    if (conversion.kind != ConversionKind::CommandLine) {
        settings->units = PixelsPerInchResolution;
        magick::set_text(settings->filename, conversion.source);
    }
    SourceOpening opening = OpenSource::open(conversion.source, conversion.listed);
    if (!opening.source) {
        return outcome(ConversionOutcome::Unreadable, opening.message);
    }
    const OpenSource& source = *opening.source;
    progress.set_status(status_text::reading_options);
    progress.set_status(status_text::writing);
    if (write_stream && keeps_jpeg_data(conversion.settings, conversion.format)) {
        if (std::optional<ConversionResult> kept =
                convert_keeping_jpeg(conversion, source, write_stream)) {
            return std::move(*kept);
        }
    }

    // The source is read once, through its open descriptor; other input files of a vector are
    // read by their names.
    const bool own_files = inputs_are_own_files(conversion.kind);
    std::string read_message;
    const InputReader reader = [&](const std::string& element) {
        std::string path = own_files ? element : source.path();
        if (own_files) {
            reset_image_info(settings);
            // A density option means pixels per inch, as in a job: without the unit the
            // output's density would say nothing about its size.
            settings->units = PixelsPerInchResolution;
            if (path.rfind("JPEG:", 0) == 0) {
                path.erase(0, 5);
            }
            magick::set_text(settings->filename, path);
        }
        JpegRead read =
            path == source.path() ? read_source(settings, source) : read_jpeg(settings, path);
        if (read.images.empty()) {
            read_message = read.message;
        }
        // Upright before any option sees the picture, so that a size means the upright one.
        if (turns_upright(conversion.settings)) {
            turn_upright(read.images);
        }
        return std::move(read.images);
    };

    magick::ImageList images;
    const OptionLoopResult loop = run_option_loop(conversion.vector, option_table(conversion.kind),
                                                  settings, images, option_lines, reader);
    if (!loop.ok) {
        return outcome(ConversionOutcome::Refused);
    }
    if (images.empty()) {
        return ConversionResult{ConversionOutcome::Unreadable, read_message, source.state(), {}};
    }
    if (conversion.kind == ConversionKind::PdfPage) {
        // The density of a PDF page is always per inch, whatever unit the picture's own
        // resolution has.
        settings->units = PixelsPerInchResolution;
    }
    if (ended_on_option(loop.last_examined)) {
        if (const Result<> applied =
                apply_options(settings, conversion.vector, loop.position, images);
            !applied) {
            return outcome(ConversionOutcome::Failed, applied.error().message);
        }
    }
    if (conversion.kind == ConversionKind::Single) {
        format_rules(conversion.format).fit_images(conversion.settings, settings, images);
    }
    if (conversion.settings.strip != 0) {
        remove_private_data(images);
    }
    const Result<std::string> written =
        write_pictures(conversion, settings, images, source, write, write_stream);
    if (!written) {
        return outcome(ConversionOutcome::Failed, written.error().message);
    }
    return {ConversionOutcome::Written, {}, source.state(), *written};
}

} // namespace pixavo
