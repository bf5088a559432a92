#include "workers/picture_memory.h"

#include "formats/option_vector.h"
#include "library/sample_size.h"

#include <magick/MagickCore.h>

namespace pixavo {

std::uint64_t pixel_cache_bytes() {
    return sizeof(PixelPacket);
}

std::uint64_t writer_bytes_per_pixel(const OutputFormat* format) {
    if (format == nullptr) {
        return 0;
    }
    switch (format->number) {
    case format::jp2:
        return 16; // three 32-bit samples a pixel, and the encoder's code blocks
    case format::png:
        return 9; // up to 8 bytes of filtered rows a pixel, and their compressed form
    case format::webp:
    case format::avif:
    case format::heic:
        return 4; // the encoder's own picture (ARGB or YUV) and its output
    case format::pdf:
    case format::ps:
    case format::eps:
        return 3; // the page's compressed data, at most its raw samples
    case format::gif:
        return 2; // the colour indexes and the quantizer's tables
    default:
        return 0;
    }
}

std::uint64_t predicted_memory(const std::optional<SourceHeader>& header,
                               const OutputFormat* format, const JobSettings& settings) {
    if (!header) {
        return 0;
    }
    const std::uint64_t cache = pixel_cache_bytes();
    std::uint64_t memory = header->pixels() * cache;
    PictureSize standing{header->width, header->height};
    if (turns_upright(settings) && header->orientation > 1 && header->orientation <= 8) {
        memory += header->pixels() * cache; // the turned picture, beside the source's
        if (header->orientation >= 5) {
            standing = {header->height, header->width};
        }
    }
    std::uint64_t output_pixels = header->pixels();
    if (const auto geometry = sample_geometry(settings)) {
        if (const auto sampled = sampled_size(*geometry, standing)) {
            output_pixels = std::uint64_t{sampled->width} * sampled->height;
            memory += output_pixels * cache; // the sampled picture
        }
    }
    return memory + output_pixels * writer_bytes_per_pixel(format);
}

} // namespace pixavo
