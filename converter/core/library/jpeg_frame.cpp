#include "library/jpeg_frame.h"

#include <algorithm>
#include <string>

namespace pixavo {

namespace {

constexpr unsigned char marker_prefix = 0xFF;
constexpr unsigned char start_of_image = 0xD8;
constexpr unsigned char end_of_image = 0xD9;
constexpr unsigned char start_of_scan = 0xDA;
constexpr unsigned char adobe_segment = 0xEE; // APP14

unsigned big_endian16(std::string_view data, std::size_t at) {
    return static_cast<unsigned char>(data[at]) * 256u + static_cast<unsigned char>(data[at + 1]);
}

// The frame header markers the decoder supports: baseline, extended and progressive, with Huffman
// or arithmetic coding.
struct FrameKind {
    bool supported = false;
    bool progressive = false;
    bool arithmetic = false;
};

// Frame headers are C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
// conditioning); nullopt for any other marker.
std::optional<FrameKind> frame_kind(unsigned char marker) {
    if (marker < 0xC0 || marker > 0xCF || marker == 0xC4 || marker == 0xC8 || marker == 0xCC) {
        return std::nullopt;
    }
    switch (marker) {
    case 0xC0:
    case 0xC1:
        return FrameKind{true, false, false};
    case 0xC2:
        return FrameKind{true, true, false};
    case 0xC9:
        return FrameKind{true, false, true};
    case 0xCA:
        return FrameKind{true, true, true};
    default:
        return FrameKind{}; // lossless or hierarchical
    }
}

std::uint64_t blocks_across(std::uint64_t pixels, unsigned sampling, unsigned largest) {
    const std::uint64_t unit = std::uint64_t{largest} * 8;
    return (pixels * sampling + unit - 1) / unit;
}

// Reads a frame header segment (after its length); nullopt when it is malformed.
std::optional<JpegFrame> parse_frame(std::string_view segment, const FrameKind& kind) {
    if (segment.size() < 6) {
        return std::nullopt;
    }
    JpegFrame frame;
    frame.precision = static_cast<unsigned char>(segment[0]);
    frame.height = big_endian16(segment, 1);
    frame.width = big_endian16(segment, 3);
    const unsigned components = static_cast<unsigned char>(segment[5]);
    if (frame.width == 0 || frame.height == 0 || components == 0 ||
        segment.size() != 6 + 3 * std::size_t{components}) {
        return std::nullopt;
    }
    frame.components = components;
    unsigned largest_h = 1;
    unsigned largest_v = 1;
    for (unsigned i = 0; i < components; ++i) {
        const auto sampling = static_cast<unsigned char>(segment[6 + 3 * i + 1]);
        const unsigned h = sampling >> 4;
        const unsigned v = sampling & 0x0F;
        if (h < 1 || h > 4 || v < 1 || v > 4) {
            return std::nullopt;
        }
        largest_h = std::max(largest_h, h);
        largest_v = std::max(largest_v, v);
    }
    for (unsigned i = 0; i < components; ++i) {
        const auto sampling = static_cast<unsigned char>(segment[6 + 3 * i + 1]);
        const std::uint64_t blocks = blocks_across(frame.width, sampling >> 4, largest_h) *
                                     blocks_across(frame.height, sampling & 0x0F, largest_v);
        frame.blocks = std::max(frame.blocks, blocks);
    }
    frame.progressive = kind.progressive;
    frame.arithmetic = kind.arithmetic;
    return frame;
}

// Walks the coded data from `at` (the first scan's data) and the segments between the scans: the
// offset just after the end-of-image marker that closes them, 0 when none does.
std::size_t end_of_image_offset(std::string_view data, std::size_t at) {
    for (;;) {
        const std::size_t prefix = data.find(static_cast<char>(marker_prefix), at);
        if (prefix == std::string_view::npos || prefix + 1 >= data.size()) {
            return 0;
        }
        const auto marker = static_cast<unsigned char>(data[prefix + 1]);
        if (marker == end_of_image) {
            return prefix + 2;
        }
        if (marker == marker_prefix) {
            at = prefix + 1; // a fill byte
        } else if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at = prefix + 2; // a stuffed zero or a restart marker, in the coded data
        } else {
            if (marker == start_of_image || prefix + 4 > data.size()) {
                return 0;
            }
            const std::size_t length = big_endian16(data, prefix + 2);
            if (length < 2) {
                return 0;
            }
            at = prefix + 2 + length;
        }
    }
}

bool starts_as_jpeg(std::string_view data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == marker_prefix &&
           static_cast<unsigned char>(data[1]) == start_of_image;
}

// One step of the walk over a file's markers, from just after its start-of-image marker up to its
// first scan.
struct Marker {
    enum Kind { segment, bare, broken } kind = broken;
    unsigned char code = 0;
    std::string_view whole; // a segment's marker, length and body
    std::string_view body;  // a segment's body, after its length
    std::size_t next = 0;   // where the walk goes on
};

// The marker at or after `at`. As the decoder does, bytes before a marker that belong to no
// segment are skipped, and so are fill bytes (0xFF); a stuffed zero and a restart marker have no
// segment (`bare`). A start- or end-of-image marker, and a segment that runs past the data, end
// the walk (`broken`).
Marker next_marker(std::string_view data, std::size_t at) {
    while (at < data.size() && static_cast<unsigned char>(data[at]) != marker_prefix) {
        ++at;
    }
    while (at < data.size() && static_cast<unsigned char>(data[at]) == marker_prefix) {
        ++at;
    }
    Marker marker;
    if (at >= data.size()) {
        return marker;
    }
    marker.code = static_cast<unsigned char>(data[at++]);
    if (marker.code == 0x00 || marker.code == 0x01 ||
        (marker.code >= 0xD0 && marker.code <= 0xD7)) {
        marker.kind = Marker::bare;
        marker.next = at;
        return marker;
    }
    if (marker.code == start_of_image || marker.code == end_of_image || at + 2 > data.size()) {
        return marker;
    }
    const std::size_t length = big_endian16(data, at);
    if (length < 2 || at + length > data.size()) {
        return marker;
    }
    marker.kind = Marker::segment;
    marker.whole = data.substr(at - 2, length + 2);
    marker.body = data.substr(at + 2, length - 2);
    marker.next = at + length;
    return marker;
}

// A segment of a camera or an editor that tells of the photo rather than shows it: every
// application segment but the JFIF header, the ICC colour profile and Adobe's colour transform,
// and the comment.
bool private_segment(const Marker& marker) {
    constexpr unsigned char comment = 0xFE;
    if (marker.code == comment) {
        return true;
    }
    if (marker.code < 0xE0 || marker.code > 0xEF) {
        return false;
    }
    const std::string_view body = marker.body;
    const bool kept =
        (marker.code == 0xE0 && body.substr(0, 5) == std::string_view("JFIF\0", 5)) ||
        (marker.code == 0xE2 && body.substr(0, 12) == std::string_view("ICC_PROFILE\0", 12)) ||
        (marker.code == adobe_segment && body.substr(0, 5) == "Adobe");
    return !kept;
}

// The orientation tag (0x0112) of the first directory of an EXIF block's TIFF structure; 0 when
// it has none that reads.
unsigned tiff_orientation(std::string_view tiff) {
    if (tiff.size() < 8 || (tiff.substr(0, 2) != "II" && tiff.substr(0, 2) != "MM")) {
        return 0;
    }
    const bool little = tiff[0] == 'I';
    const auto u16 = [&](std::size_t at) {
        const unsigned a = static_cast<unsigned char>(tiff[at]);
        const unsigned b = static_cast<unsigned char>(tiff[at + 1]);
        return little ? a | b << 8 : a << 8 | b;
    };
    const auto u32 = [&](std::size_t at) {
        const std::uint32_t high = u16(little ? at + 2 : at);
        const std::uint32_t low = u16(little ? at : at + 2);
        return high << 16 | low;
    };
    constexpr unsigned tiff_magic = 42;
    constexpr unsigned orientation_tag = 0x0112;
    constexpr unsigned short_type = 3;
    if (u16(2) != tiff_magic) {
        return 0;
    }
    const std::uint32_t directory = u32(4);
    if (directory > tiff.size() - 2) {
        return 0;
    }
    const unsigned entries = u16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + std::size_t{12} * i;
        if (entry + 12 > tiff.size()) {
            return 0;
        }
        if (u16(entry) == orientation_tag) {
            const unsigned value = u16(entry + 8);
            return u16(entry + 2) == short_type && u32(entry + 4) == 1 && value >= 1 && value <= 8
                       ? value
                       : 0;
        }
    }
    return 0;
}

} // namespace

std::optional<JpegFrame> read_jpeg_frame(std::string_view data) {
    if (!starts_as_jpeg(data)) {
        return std::nullopt;
    }
    std::optional<JpegFrame> frame;
    bool adobe = false;
    for (std::size_t at = 2;;) {
        const Marker marker = next_marker(data, at);
        if (marker.kind == Marker::broken) {
            return std::nullopt;
        }
        at = marker.next;
        if (marker.kind == Marker::bare) {
            continue;
        }
        if (marker.code == start_of_scan) {
            if (!frame) {
                return std::nullopt;
            }
            frame->coded_bytes = data.size() - at;
            frame->end = end_of_image_offset(data, at);
            frame->ends = frame->end != 0;
            frame->adobe = adobe;
            return frame;
        }
        if (marker.code == adobe_segment && marker.body.substr(0, 5) == "Adobe") {
            adobe = true;
        }
        if (const auto kind = frame_kind(marker.code)) {
            if (frame || !kind->supported) {
                return std::nullopt;
            }
            frame = parse_frame(marker.body, *kind);
            if (!frame) {
                return std::nullopt;
            }
        }
    }
}

unsigned jpeg_exif_orientation(std::string_view data) {
    if (!starts_as_jpeg(data)) {
        return 0;
    }
    constexpr unsigned char app1 = 0xE1;
    const std::string_view exif_header("Exif\0\0", 6);
    for (std::size_t at = 2;;) {
        const Marker marker = next_marker(data, at);
        if (marker.kind == Marker::broken || marker.code == start_of_scan) {
            return 0;
        }
        if (marker.kind == Marker::segment && marker.code == app1 &&
            marker.body.substr(0, 6) == exif_header) {
            return tiff_orientation(marker.body.substr(6));
        }
        at = marker.next;
    }
}

std::optional<std::string> jpeg_without_private_segments(std::string_view data) {
    if (!starts_as_jpeg(data)) {
        return std::nullopt;
    }
    std::string kept(data.substr(0, 2));
    for (std::size_t at = 2;;) {
        const Marker marker = next_marker(data, at);
        if (marker.kind != Marker::segment) {
            return std::nullopt; // nothing bare comes before the first scan of a sound file
        }
        if (marker.code == start_of_scan) {
            kept += data.substr(marker.whole.data() - data.data());
            return kept;
        }
        if (!private_segment(marker)) {
            kept += marker.whole;
        }
        at = marker.next;
    }
}

std::uint64_t fewest_coded_bytes(const JpegFrame& frame) {
    return frame.arithmetic ? frame.blocks >> 20 : frame.blocks / 16;
}

} // namespace pixavo
