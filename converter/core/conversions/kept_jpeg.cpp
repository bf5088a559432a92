/*
 * Decides whether a PDF page can embed its source's JPEG stream, and describes that page. The
 * format's own rules answer for the settings, the parsed frame answers for the data, and an empty
 * optional means the picture cannot be shown this way.
 */
#include "conversions/kept_jpeg.h"

#include "formats/format_table.h"
#include "library/jpeg_frame.h"

namespace pixavo {

bool keeps_jpeg_data(const JobSettings& settings, const OutputFormat& format) {
    return format_rules(format).keeps_jpeg(settings);
}

std::optional<JpegPage> kept_jpeg_page(std::string_view data, int dpi) {
    const std::optional<JpegFrame> frame = read_jpeg_frame(data);
    if (!frame || frame->arithmetic || frame->precision != 8 || !frame->ends ||
        frame->coded_bytes < fewest_coded_bytes(*frame) ||
        (frame->components != 1 && frame->components != 3 && frame->components != 4)) {
        return std::nullopt;
    }
    JpegPage page;
    // The page only views the caller's bytes, so they must outlive it.
    page.data = data.substr(0, frame->end); // bytes after its end are not the picture's
    page.width = frame->width;
    page.height = frame->height;
    page.components = frame->components;
    // Adobe's writers (and the image library) store CMYK inverted and say so with their segment.
    page.inverted = frame->components == 4 && frame->adobe;
    // 72.0 keeps the division in floating point: 1240 pixels at 150 dpi give 595.2 points.
    page.page_width = frame->width * 72.0 / dpi;
    page.page_height = frame->height * 72.0 / dpi;
    return page;
}

std::optional<int> upright_rotation(unsigned orientation) {
    switch (orientation) {
    case 0:
    case 1:
        return 0;
    case 3:
        return 180;
    case 6:
        return 90;
    case 8:
        return 270;
    default:
        return std::nullopt;
    }
}

} // namespace pixavo
