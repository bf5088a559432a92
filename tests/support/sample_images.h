// Sample pictures made by the tests themselves, and a way to look at what was written.
#pragma once

#include "library/magick_handles.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pixavo::testing {

// Writes a photo-like picture (smooth gradients with fine noise, thousands of colours) in the
// format named by `writer` ("JPEG", "PNG" ...). Deterministic for a given size and seed.
inline bool make_picture(const std::filesystem::path& file, std::size_t width, std::size_t height,
                         const char* writer = "JPEG", unsigned seed = 1) {
    std::vector<std::uint8_t> pixels(width * height * 3);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>((state >> 24) % 17) - 8;
            auto clamp = [](int v) {
                return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            };
            std::uint8_t* p = &pixels[(y * width + x) * 3];
            p[0] = clamp(static_cast<int>(x * 255 / (width > 1 ? width - 1 : 1)) + noise);
            p[1] = clamp(static_cast<int>(y * 255 / (height > 1 ? height - 1 : 1)) - noise);
            p[2] = clamp(static_cast<int>((x + y) * 127 / (width + height)) + 64 + noise);
        }
    }
    const auto exception = magick::make_exception();
    magick::ImageList image(
        ConstituteImage(width, height, "RGB", CharPixel, pixels.data(), exception.get()));
    if (image.empty()) {
        return false;
    }
    const auto info = magick::make_image_info();
    info->quality = 90;
    magick::set_text(info->magick, writer);
    magick::set_text(image.first()->magick, writer);
    // Encoded in memory and written here, so that nothing in the file name is interpreted.
    std::size_t length = 0;
    std::unique_ptr<void, void* (*)(void*)> blob(
        ImageToBlob(info.get(), image.first(), &length, exception.get()), RelinquishMagickMemory);
    if (!blob) {
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(blob.get()), static_cast<std::streamsize>(length));
    return static_cast<bool>(out);
}

inline bool make_jpeg(const std::filesystem::path& file, std::size_t width = 64,
                      std::size_t height = 48, unsigned seed = 1) {
    return make_picture(file, width, height, "JPEG", seed);
}

// A sample JPEG that `change` adjusts (its resolution, its profiles ...) before it is written
// again. False when `change` returns false or the file cannot be made.
inline bool make_changed_jpeg(const std::filesystem::path& file, std::size_t width,
                              std::size_t height, unsigned seed,
                              const std::function<bool(Image*)>& change) {
    if (!make_jpeg(file, width, height, seed)) {
        return false;
    }
    const auto info = magick::make_image_info();
    const auto exception = magick::make_exception();
    magick::set_text(info->filename, "JPEG:" + file.string());
    magick::ImageList image(ReadImage(info.get(), exception.get()));
    if (image.empty() || !change(image.first())) {
        return false;
    }
    magick::set_text(image.first()->filename, "JPEG:" + file.string());
    return WriteImage(info.get(), image.first()) != MagickFalse;
}

// Where the segment of the first marker that `wanted` accepts begins (at its length field), walking
// the segments of a JPEG file's bytes from its start; npos when the walk meets none.
inline std::size_t jpeg_segment_at(const std::string& bytes,
                                   const std::function<bool(unsigned)>& wanted) {
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        if (wanted(marker)) {
            return at + 2;
        }
        at += 2 + static_cast<unsigned char>(bytes[at + 2]) * 256u +
              static_cast<unsigned char>(bytes[at + 3]);
    }
    return std::string::npos;
}

// Makes the frame header of a JPEG file declare `width` x `height` pixels, whatever its data
// holds. False when the file has no frame header.
inline bool declare_jpeg_size(const std::filesystem::path& file, unsigned width, unsigned height) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = jpeg_segment_at(bytes, [](unsigned marker) {
        return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 ||
               marker == 0xCA;
    });
    if (at == std::string::npos || at + 7 > bytes.size()) {
        return false;
    }
    bytes[at + 3] = static_cast<char>(height >> 8);
    bytes[at + 4] = static_cast<char>(height & 0xFF);
    bytes[at + 5] = static_cast<char>(width >> 8);
    bytes[at + 6] = static_cast<char>(width & 0xFF);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// What a written picture holds, as the library reads it back.
struct PictureFacts {
    bool readable = false;
    std::string format; // the reader's name ("BMP", "TIFF" ...)
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t images = 0;
    ClassType storage_class = UndefinedClass;
    std::size_t colors = 0; // palette size of a palette image
    std::size_t depth = 0;
    CompressionType compression = UndefinedCompression;
    InterlaceType interlace = UndefinedInterlace;
    double x_resolution = 0;
    double y_resolution = 0;
    std::size_t quality = 0; // of a JPEG file, as the library estimates it from its tables
};

// The pictures of a file, read with the reader its content calls for (formats the policy lets the
// library read); empty when it cannot be read.
inline magick::ImageList read_pictures(const std::filesystem::path& file) {
    const auto info = magick::make_image_info();
    const auto exception = magick::make_exception();
    magick::set_text(info->filename, file.string());
    return magick::ImageList(ReadImage(info.get(), exception.get()));
}

// Reads a file with the reader its content calls for (formats the policy lets the library read).
inline PictureFacts read_back(const std::filesystem::path& file) {
    PictureFacts facts;
    magick::ImageList images = read_pictures(file);
    if (images.empty()) {
        return facts;
    }
    const Image* first = images.first();
    facts.readable = true;
    facts.format = first->magick;
    facts.width = first->columns;
    facts.height = first->rows;
    facts.images = images.size();
    facts.storage_class = first->storage_class;
    facts.colors = first->colors;
    facts.depth = first->depth;
    facts.compression = first->compression;
    facts.interlace = first->interlace;
    facts.x_resolution = first->x_resolution;
    facts.y_resolution = first->y_resolution;
    facts.quality = first->quality;
    return facts;
}

// A digest of a picture's pixels, equal for files whose pixels are equal whatever else they hold
// (time stamps, say); empty when the file cannot be read.
inline std::string pixel_signature(const std::filesystem::path& file) {
    magick::ImageList images = read_pictures(file);
    if (images.empty()) {
        return {};
    }
    std::string signature;
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        SignatureImage(image);
        const char* value = GetImageProperty(image, "signature");
        signature += value != nullptr ? value : "?";
    }
    return signature;
}

} // namespace pixavo::testing
