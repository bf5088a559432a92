// Large JPEG pictures for the tests, written line by line with libjpeg: a smooth gradient or a
// white picture of any size in a second or so, coded in any of the ways the decoder reads, without
// the image library, whose limits and reader are what these tests are about.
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

// How a test JPEG is coded and what it shows.
struct JpegCoding {
    bool grey = false;        // shades of grey, else colour
    bool uniform = false;     // all white, else a gradient
    bool progressive = false; // else sequential
    bool arithmetic = false;  // arithmetic coding, else Huffman coding
    bool optimize = false;    // Huffman tables made for the picture (as the image library does)
    int quality = 85;
};

// Writes a `width` x `height` picture coded as `coding` says: a gradient in colour (red across,
// green down) or in shades of grey, or all white.
inline bool write_test_jpeg(const std::filesystem::path& file, unsigned width, unsigned height,
                            const JpegCoding& coding) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const int components = coding.grey ? 1 : 3;
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * components, 255);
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
    codec.in_color_space = coding.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, coding.quality, TRUE);
    if (coding.progressive) {
        jpeg_simple_progression(&codec);
    }
    codec.arith_code = coding.arithmetic ? TRUE : FALSE;
    codec.optimize_coding = coding.optimize ? TRUE : FALSE;
    jpeg_start_compress(&codec, TRUE);
    for (unsigned y = 0; y < height; ++y) {
        const auto down = static_cast<JSAMPLE>(255ull * y / (height > 1 ? height - 1 : 1));
        for (unsigned x = 0; x < width && !coding.uniform; ++x) {
            const auto across = static_cast<JSAMPLE>(255ull * x / (width > 1 ? width - 1 : 1));
            JSAMPLE* pixel = &row[static_cast<std::size_t>(x) * components];
            if (coding.grey) {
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

// Writes a `width` x `height` gradient: in colour (red across, green down) or in shades of grey.
inline bool write_gradient_jpeg(const std::filesystem::path& file, unsigned width, unsigned height,
                                bool grey = false) {
    return write_test_jpeg(file, width, height, JpegCoding{.grey = grey});
}

} // namespace pixavo::testing
