/*
 * Encodes pictures as AVIF or HEIC with libheif and writes the result to an open stdio file.
 * write_heif decides how the list is split into files; write_one_file gives each file a fresh
 * context, has encode_into add the pictures one by one, and then sends the finished context out
 * through write_to_file. For each picture, encode_into sets up an encoder and heif_picture copies
 * the pixels into libheif planes. The first failure ends the work and travels back up as a Result.
 */
#include "library/heif_writer.h"

#include <libheif/heif.h>

#include <array>
#include <cstdint>
#include <memory>

namespace pixavo {

namespace {

// These deleters let unique_ptr own libheif's C objects, so the early returns below release
// whatever was made so far.
struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct EncoderRelease {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextFree>;
using EncoderPtr = std::unique_ptr<heif_encoder, EncoderRelease>;
using HeifImagePtr = std::unique_ptr<heif_image, ImageRelease>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleRelease>;

// Nothing for libheif's success; else its reason.
Result<> checked(const heif_error& error) {
    if (error.code == heif_error_Ok) {
        return {};
    }
    return fail(error.message != nullptr ? error.message : "the encoder failed");
}

// The encoder of the codec at `speed`: the AV1 encoder's speed, the HEVC encoder's preset.
Result<EncoderPtr> encoder_at(heif_context* context, HeifCodec codec, int speed) {
    heif_encoder* made = nullptr;
    const heif_compression_format format =
        codec == HeifCodec::av1 ? heif_compression_AV1 : heif_compression_HEVC;
    if (Result<> got = checked(heif_context_get_encoder_for_format(context, format, &made)); !got) {
        return fail(std::move(got.error()));
    }
    EncoderPtr encoder(made);
    // The two codecs name their speed setting differently: AV1 takes the number itself, HEVC a
    // preset name, so speed 3 is passed as "slow".
    const heif_error set =
        codec == HeifCodec::av1
            ? heif_encoder_set_parameter_integer(encoder.get(), "speed", speed)
            : heif_encoder_set_parameter_string(encoder.get(), "preset", hevc_preset(speed));
    // The move runs only on success; after a failed setting the encoder is released here.
    return checked(set).transform([&] { return std::move(encoder); });
}

// The picture as the library's writer hands it to the encoder: its pixels in YCbCr, Y of every
// pixel, Cb and Cr of the top left pixel of each 2x2 block, each scaled to 8 bits; its ICC
// profile as the raw color profile.
Result<HeifImagePtr> heif_picture(Image* image) {
    // The transform changes the caller's image in place, and a picture already in YCbCr is not
    // transformed again.
    if (image->colorspace != YCbCrColorspace &&
        TransformImageColorspace(image, YCbCrColorspace) == MagickFalse) {
        return fail(magick::message_of(&image->exception));
    }
    const int columns = static_cast<int>(image->columns);
    const int rows = static_cast<int>(image->rows);
    heif_image* made = nullptr;
    if (Result<> created = checked(
            heif_image_create(columns, rows, heif_colorspace_YCbCr, heif_chroma_420, &made));
        !created) {
        return fail(std::move(created.error()));
    }
    HeifImagePtr picture(made);
    if (const StringInfo* profile = GetImageProfile(image, "icc"); profile != nullptr) {
        heif_image_set_raw_color_profile(picture.get(), "prof", GetStringInfoDatum(profile),
                                         GetStringInfoLength(profile));
    }
    // Chroma sizes round up so that an odd last column or row keeps its own sample: a 5 x 3
    // picture gets 3 x 2 chroma planes.
    const std::array<std::pair<heif_channel, std::array<int, 2>>, 3> planes{{
        {heif_channel_Y, {columns, rows}},
        {heif_channel_Cb, {(columns + 1) / 2, (rows + 1) / 2}},
        {heif_channel_Cr, {(columns + 1) / 2, (rows + 1) / 2}},
    }};
    for (const auto& [channel, size] : planes) {
        if (Result<> added =
                checked(heif_image_add_plane(picture.get(), channel, size[0], size[1], 8));
            !added) {
            return fail(std::move(added.error()));
        }
    }
    // The stride is the distance in bytes between row starts and may exceed the plane's width, so
    // rows are addressed through it.
    int stride_y = 0;
    int stride_cb = 0;
    int stride_cr = 0;
    std::uint8_t* y_plane = heif_image_get_plane(picture.get(), heif_channel_Y, &stride_y);
    std::uint8_t* cb_plane = heif_image_get_plane(picture.get(), heif_channel_Cb, &stride_cb);
    std::uint8_t* cr_plane = heif_image_get_plane(picture.get(), heif_channel_Cr, &stride_cr);
    for (int y = 0; y < rows; ++y) {
        const PixelPacket* p = GetVirtualPixels(image, 0, y, image->columns, 1, &image->exception);
        if (p == nullptr) {
            return fail(magick::message_of(&image->exception));
        }
        std::uint8_t* y_row = y_plane + static_cast<std::ptrdiff_t>(y) * stride_y;
        for (int x = 0; x < columns; ++x, ++p) {
            // After the transform the red, green and blue channels hold Y, Cb and Cr.
            y_row[x] = ScaleQuantumToChar(GetPixelRed(p));
            // Only pixels with even x and y give chroma: pixel (4, 2) fills column 2 of chroma row
            // 1, while (5, 2) gives luma alone.
            if ((y & 1) == 0 && (x & 1) == 0) {
                const std::ptrdiff_t at_cb = static_cast<std::ptrdiff_t>(y / 2) * stride_cb + x / 2;
                const std::ptrdiff_t at_cr = static_cast<std::ptrdiff_t>(y / 2) * stride_cr + x / 2;
                cb_plane[at_cb] = ScaleQuantumToChar(GetPixelGreen(p));
                cr_plane[at_cr] = ScaleQuantumToChar(GetPixelBlue(p));
            }
        }
    }
    return picture;
}

// Adds the picture to the context, encoded with `info`'s quality when it has one.
Result<> encode_into(heif_context* context, const ImageInfo* info, Image* image, HeifCodec codec,
                     int speed) {
    // Each picture gets a new encoder, so no setting carries over from the one before.
    Result<EncoderPtr> encoder = encoder_at(context, codec, speed);
    if (!encoder) {
        return fail(std::move(encoder.error()));
    }
    Result<HeifImagePtr> picture = heif_picture(image);
    if (!picture) {
        return fail(std::move(picture.error()));
    }
    // A quality of 0 is none (the library's undefined quality): the encoder keeps its own.
    if (info->quality != 0) {
        if (Result<> set = checked(
                heif_encoder_set_lossy_quality(encoder->get(), static_cast<int>(info->quality)));
            !set) {
            return set;
        }
    }
    heif_image_handle* made = nullptr;
    const heif_error encoded =
        heif_context_encode_image(context, picture->get(), encoder->get(), nullptr, &made);
    // Owned before the error is looked at, so the handle is released on either path; the encoded
    // picture itself stays in the context.
    const HandlePtr handle(made);
    return checked(encoded);
}

// libheif calls this with the finished bytes, and `file` is the pointer given to
// heif_context_write. A short write becomes an error that ends up in write_one_file's result.
heif_error write_to_file(heif_context*, const void* data, std::size_t size, void* file) {
    if (std::fwrite(data, 1, size, static_cast<std::FILE*>(file)) != size) {
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data,
                "the file could not be written"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Writes one file of the pictures from `first` on: all of them, or `first` alone.
Result<> write_one_file(const ImageInfo* info, Image* first, bool all, HeifCodec codec, int speed,
                        std::FILE* file) {
    const ContextPtr context(heif_context_alloc());
    if (!context) {
        return fail("the encoder could not be started");
    }
    // The library brings the profiles of the picture it is asked to write up to date.
    SyncImageProfiles(first);
    // Without `all` the next image is null, so the loop ends after `first`.
    for (Image* image = first; image != nullptr;
         image = all ? GetNextImageInList(image) : nullptr) {
        if (Result<> encoded = encode_into(context.get(), info, image, codec, speed); !encoded) {
            return encoded;
        }
    }
    heif_writer writer{};
    // Version 1 of the writer structure has just the write callback.
    writer.writer_api_version = 1;
    writer.write = write_to_file;
    return checked(heif_context_write(context.get(), &writer, file));
}

} // namespace

const char* hevc_preset(int speed) {
    static constexpr std::array<const char*, 10> presets{
        "placebo", "veryslow", "slower",   "slow",      "medium",
        "fast",    "faster",   "veryfast", "superfast", "ultrafast"};
    // Clamping keeps the index inside the table: -2 gives "placebo" and 12 gives "ultrafast".
    return presets[static_cast<std::size_t>(speed < 0 ? 0 : speed > 9 ? 9 : speed)];
}

Result<> write_heif(ImageInfo* info, magick::ImageList& images, HeifCodec codec, int speed,
                    std::FILE* file) {
    const bool adjoin = info->adjoin != MagickFalse;
    // With adjoin on, the first call already takes in the whole list, hence the break. Otherwise
    // each pass writes one complete file at the stream's current position, right behind the
    // previous one. If the list has no first image, nothing is written and the result is a
    // success.
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        if (Result<> written = write_one_file(info, image, adjoin, codec, speed, file); !written) {
            return written;
        }
        if (adjoin) {
            break;
        }
    }
    return {};
}

} // namespace pixavo
