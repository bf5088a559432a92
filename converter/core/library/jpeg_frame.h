// What the markers of a JPEG file declare about its picture, read without decoding it, and the
// fewest bytes the coded data of such a picture can take. A file whose bytes are fewer than that
// cannot hold the picture it declares (a few hundred bytes that declare 30000 x 30000 pixels, or a
// large picture cut short long before its end); decoding it would cost the time and memory of the
// whole declared picture before the decoder finds the data missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pixavo {

struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool progressive = false;
    bool arithmetic = false;     // arithmetic coding, else Huffman coding
    std::uint64_t blocks = 0;    // 8 x 8 blocks of the component that has the most
    std::size_t coded_bytes = 0; // bytes from the first scan's data to the end of the file
    bool ends = false;           // an end-of-image marker follows the scans
    std::size_t end = 0;         // when it does: the offset just after that marker
    unsigned precision = 8;      // bits of each sample
    unsigned components = 0;     // 1 grey, 3 colour (YCbCr or RGB), 4 CMYK or YCCK
    bool adobe = false;          // an Adobe segment (APP14) comes before the first scan
};

// The frame of the JPEG file `data`: its frame header (SOFn), where its first scan's data begins
// and whether an end-of-image marker closes its data. No value when the markers do not lead to a
// frame header and then to a scan, or when the frame is one the decoder does not support (lossless,
// hierarchical, no height in the header): the decoder reports those files itself, at once.
std::optional<JpegFrame> read_jpeg_frame(std::string_view data);

// The fewest bytes the coded data of `frame` can take, with room to spare.
//
// Huffman coding gives every symbol a code of at least one bit. A sequential scan codes every
// block of its components with at least a DC difference and an end of block; the first DC scan of
// a progressive file codes at least a DC difference for every block. Either takes at least one
// bit a block, so the coded data holds at least one bit for every block of the largest
// component; half a bit a block is asked here.
//
// Arithmetic coding spends very little on a decision it expects: no less than about 1/45000 of a
// bit, the cost at its most confident probability estimate. Every block takes at least one
// decision, so 1/2^20 of a byte a block is asked here. A uniform picture coded this way is truly
// tiny, so a small file that declares a large picture is not refused for that.
std::uint64_t fewest_coded_bytes(const JpegFrame& frame);

// The EXIF orientation (1 to 8) of the JPEG file `data`, from the first EXIF block before its
// first scan; 0 when it has none.
unsigned jpeg_exif_orientation(std::string_view data);

// The JPEG file `data` without what a camera or an editor adds about the photo: every application
// segment but the JFIF header, the ICC colour profile and Adobe's colour transform, and every
// comment, before the first scan; the scans and all that follows them are kept as they are. No
// value when the markers do not lead to a scan.
std::optional<std::string> jpeg_without_private_segments(std::string_view data);

} // namespace pixavo
