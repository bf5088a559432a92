#include "library/jpeg_frame.h"

#include <algorithm>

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

} // namespace

std::optional<JpegFrame> read_jpeg_frame(std::string_view data) {
    if (data.size() < 2 || static_cast<unsigned char>(data[0]) != marker_prefix ||
        static_cast<unsigned char>(data[1]) != start_of_image) {
        return std::nullopt;
    }
    std::optional<JpegFrame> frame;
    bool adobe = false;
    std::size_t at = 2;
    for (;;) {
        // As the decoder does: bytes before a marker that belong to no segment are skipped, and
        // so are fill bytes (0xFF) and a stuffed zero.
        while (at < data.size() && static_cast<unsigned char>(data[at]) != marker_prefix) {
            ++at;
        }
        while (at < data.size() && static_cast<unsigned char>(data[at]) == marker_prefix) {
            ++at;
        }
        if (at >= data.size()) {
            return std::nullopt;
        }
        const auto marker = static_cast<unsigned char>(data[at++]);
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; // no segment follows
        }
        if (marker == start_of_image || marker == end_of_image || at + 2 > data.size()) {
            return std::nullopt;
        }
        const std::size_t length = big_endian16(data, at);
        if (length < 2 || at + length > data.size()) {
            return std::nullopt;
        }
        const std::string_view segment = data.substr(at + 2, length - 2);
        at += length;
        if (marker == start_of_scan) {
            if (!frame) {
                return std::nullopt;
            }
            frame->coded_bytes = data.size() - at;
            frame->end = end_of_image_offset(data, at);
            frame->ends = frame->end != 0;
            frame->adobe = adobe;
            return frame;
        }
        if (marker == adobe_segment && segment.substr(0, 5) == "Adobe") {
            adobe = true;
        }
        if (const auto kind = frame_kind(marker)) {
            if (frame || !kind->supported) {
                return std::nullopt;
            }
            frame = parse_frame(segment, *kind);
            if (!frame) {
                return std::nullopt;
            }
        }
    }
}

std::uint64_t fewest_coded_bytes(const JpegFrame& frame) {
    return frame.arithmetic ? frame.blocks >> 20 : frame.blocks / 16;
}

} // namespace pixavo
