// Large JPEG pictures for the tests, written line by line with libjpeg: a smooth gradient of any
// size in a second or so, without the image library, whose limits are what these tests are about.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace pixavo::testing {

namespace detail {
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};
[[noreturn]] inline void jump_back(j_common_ptr codec) {
    std::longjmp(reinterpret_cast<JpegError*>(codec->err)->jump, 1);
}
} // namespace detail

// Writes a `width` x `height` gradient: in colour (red across, green down) or in shades of grey.
inline bool write_gradient_jpeg(const std::filesystem::path& file, unsigned width, unsigned height,
                                bool grey = false) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const int components = grey ? 1 : 3;
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * components);
    jpeg_compress_struct codec{};
    detail::JpegError error{};
    codec.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = detail::jump_back;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&codec);
        std::fclose(out);
        return false;
    }
    jpeg_create_compress(&codec);
    jpeg_stdio_dest(&codec, out);
    codec.image_width = width;
    codec.image_height = height;
    codec.input_components = components;
    codec.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, 85, TRUE);
    jpeg_start_compress(&codec, TRUE);
    for (unsigned y = 0; y < height; ++y) {
        const auto down = static_cast<JSAMPLE>(255ull * y / (height > 1 ? height - 1 : 1));
        for (unsigned x = 0; x < width; ++x) {
            const auto across = static_cast<JSAMPLE>(255ull * x / (width > 1 ? width - 1 : 1));
            JSAMPLE* pixel = &row[static_cast<std::size_t>(x) * components];
            if (grey) {
                pixel[0] = static_cast<JSAMPLE>((across + down) / 2);
            } else {
                pixel[0] = across;
                pixel[1] = down;
                pixel[2] = 128;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&codec, rows, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    return std::fclose(out) == 0;
}

} // namespace pixavo::testing
