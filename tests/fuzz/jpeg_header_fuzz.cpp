// A libFuzzer target for what reads the markers of a JPEG file without decoding it: the frame
// header and the walk to the first scan and to the end of the picture, the fewest coded bytes,
// the EXIF orientation and the copy without private segments. Every source is read this way
// before the decoder sees it, so any byte string must give an answer that holds together, and
// never a read out of bounds or undefined behaviour.
//
// Each input is read as a file as it is, and once more as the body of an EXIF block in an
// otherwise empty file, so that the TIFF directory reading gets the whole input to itself.

#include "library/jpeg_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "jpeg_header_fuzz: %s\n", what);
        std::abort();
    }
}

bool ends_with_end_of_image(std::string_view data, std::size_t end) {
    return end >= 2 && end <= data.size() && static_cast<unsigned char>(data[end - 2]) == 0xFF &&
           static_cast<unsigned char>(data[end - 1]) == 0xD9;
}

// Returns the frame, after checking what holds for any frame the reading gives.
std::optional<pixavo::JpegFrame> checked_frame(std::string_view data) {
    const auto frame = pixavo::read_jpeg_frame(data);
    if (!frame) {
        return frame;
    }
    check(frame->width >= 1 && frame->width <= 0xFFFF, "frame width out of 1..65535");
    check(frame->height >= 1 && frame->height <= 0xFFFF, "frame height out of 1..65535");
    check(frame->components >= 1 && frame->components <= 255, "components out of 1..255");
    check(frame->precision <= 255, "precision wider than a byte");
    // A component has at most one block for every 8 x 8 pixels of the picture, rounded up.
    const std::uint64_t most_blocks =
        ((std::uint64_t{frame->width} + 7) / 8) * ((std::uint64_t{frame->height} + 7) / 8);
    check(frame->blocks >= 1 && frame->blocks <= most_blocks, "blocks out of range");
    check(pixavo::fewest_coded_bytes(*frame) <= frame->blocks, "fewest coded bytes too many");
    // The scan's header takes at least its marker and its length.
    check(frame->coded_bytes + 6 <= data.size(), "coded bytes run past the data");
    if (frame->ends) {
        check(ends_with_end_of_image(data, frame->end), "end is not after an end-of-image marker");
        check(frame->end > data.size() - frame->coded_bytes, "end before the first scan");
    } else {
        check(frame->end == 0, "an end offset without an end");
    }
    return frame;
}

void read_file(std::string_view data) {
    const auto frame = checked_frame(data);
    const unsigned orientation = pixavo::jpeg_exif_orientation(data);
    check(orientation <= 8, "orientation out of 0..8");

    const auto kept = pixavo::jpeg_without_private_segments(data);
    if (!kept) {
        return;
    }
    check(kept->size() >= 2 && kept->size() <= data.size(), "copy larger than the file");
    check(kept->substr(0, 2) == data.substr(0, 2), "copy does not start as the file");
    check(pixavo::jpeg_exif_orientation(*kept) == 0, "copy keeps an EXIF orientation");
    const auto again = pixavo::jpeg_without_private_segments(*kept);
    check(again && *again == *kept, "copy of the copy differs");

    // Only application segments and comments go, so the frame stays what it was.
    const auto kept_frame = checked_frame(*kept);
    check(kept_frame.has_value() == frame.has_value(), "copy's frame reads differently");
    if (frame) {
        check(kept_frame->width == frame->width && kept_frame->height == frame->height &&
                  kept_frame->blocks == frame->blocks &&
                  kept_frame->coded_bytes == frame->coded_bytes &&
                  kept_frame->ends == frame->ends && kept_frame->precision == frame->precision &&
                  kept_frame->components == frame->components &&
                  kept_frame->progressive == frame->progressive &&
                  kept_frame->arithmetic == frame->arithmetic && kept_frame->adobe == frame->adobe,
              "copy's frame differs");
        if (frame->ends) {
            check(data.size() - frame->end == kept->size() - kept_frame->end,
                  "copy's end is elsewhere");
        }
    }
}

// A file of a start-of-image marker and one EXIF block whose TIFF structure is `tiff`.
void read_as_exif(std::string_view tiff) {
    const std::string_view exif_header("Exif\0\0", 6);
    const std::size_t length = 2 + exif_header.size() + tiff.size();
    if (length > 0xFFFF) {
        return;
    }
    std::string file("\xFF\xD8\xFF\xE1", 4);
    file += static_cast<char>(length >> 8);
    file += static_cast<char>(length & 0xFF);
    file += exif_header;
    file += tiff;
    check(pixavo::jpeg_exif_orientation(file) <= 8, "orientation out of 0..8");
    const auto kept = pixavo::jpeg_without_private_segments(file);
    check(!kept.has_value(), "a copy of a file without a scan");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    read_file(data);
    read_as_exif(data);
    return 0;
}
