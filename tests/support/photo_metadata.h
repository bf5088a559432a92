// Sample photos that carry what cameras write besides the pixels (an EXIF block with the
// orientation, a copyright and a GPS position, an ICC colour profile, XMP, a comment), and a way to
// look at what a written picture still carries.
#pragma once

#include "library/magick_handles.h"
#include "sample_images.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>

namespace pixavo::testing {

namespace photo_bytes {

inline void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
inline void put32_big(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}
// One entry of a little-endian TIFF directory; `value` is the value itself or its offset.
inline void entry(std::string& out, unsigned tag, unsigned type, std::uint32_t count,
                  std::uint32_t value) {
    put16(out, tag);
    put16(out, type);
    put32(out, count);
    put32(out, value);
}

} // namespace photo_bytes

inline constexpr const char* photo_copyright = "(c) Ann Example";

// An EXIF block as a camera writes it into a JPEG file ("Exif" header, then a little-endian TIFF
// structure): the orientation, a copyright, and a GPS position of 48 degrees 51 minutes north.
inline std::string exif_block(unsigned orientation) {
    using namespace photo_bytes;
    constexpr unsigned short_type = 3, ascii_type = 2, long_type = 4, byte_type = 1,
                       rational_type = 5;
    const std::string copyright = std::string(photo_copyright) + '\0'; // 16 bytes
    constexpr std::uint32_t ifd0 = 8;
    constexpr std::uint32_t copyright_at = ifd0 + 2 + 3 * 12 + 4; // 50
    const std::uint32_t gps_at = copyright_at + static_cast<std::uint32_t>(copyright.size());
    const std::uint32_t latitude_at = gps_at + 2 + 3 * 12 + 4;

    std::string tiff = "II";
    put16(tiff, 42);
    put32(tiff, ifd0);
    put16(tiff, 3);
    entry(tiff, 0x0112, short_type, 1, orientation);
    entry(tiff, 0x8298, ascii_type, static_cast<std::uint32_t>(copyright.size()), copyright_at);
    entry(tiff, 0x8825, long_type, 1, gps_at);
    put32(tiff, 0);
    tiff += copyright;
    put16(tiff, 3);
    entry(tiff, 0x0000, byte_type, 4, 0x00000202);      // GPS version 2.2.0.0
    entry(tiff, 0x0001, ascii_type, 2, 'N');            // latitude north
    entry(tiff, 0x0002, rational_type, 3, latitude_at); // degrees, minutes, seconds
    put32(tiff, 0);
    for (const std::uint32_t part : {48u, 51u, 24u}) {
        put32(tiff, part);
        put32(tiff, 1);
    }
    return std::string("Exif\0\0", 6) + tiff;
}

// A small ICC colour profile of an RGB display, valid as a header and (empty) tag table go.
inline std::string icc_block() {
    using namespace photo_bytes;
    std::string icc;
    put32_big(icc, 132);
    icc += "none";
    put32_big(icc, 0x02100000); // version 2.1
    icc += "mntrRGB XYZ ";
    icc += std::string("\x07\xE8\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00", 12); // 2024-01-01
    icc += "acsp";
    icc += std::string(28, '\0'); // platform, flags, maker, model, attributes, intent 0
    put32_big(icc, 0x0000F6D6);   // the D50 illuminant
    put32_big(icc, 0x00010000);
    put32_big(icc, 0x0000D32D);
    icc += std::string(48, '\0'); // creator, identifier, reserved
    put32_big(icc, 0);            // no tags
    return icc;
}

inline constexpr const char* photo_xmp =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:rights>Ann Example</dc:rights>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

inline constexpr const char* photo_comment = "Holiday at Ann's place";

inline bool set_profile(Image* image, const char* name, const std::string& bytes) {
    StringInfo* profile = BlobToStringInfo(bytes.data(), bytes.size());
    const bool done = SetImageProfile(image, name, profile) != MagickFalse;
    DestroyStringInfo(profile);
    return done;
}

// A sample JPEG (make_jpeg's gradient: red grows to the right, green downwards, so that its four
// corners differ) tagged with an EXIF `orientation`; with `private_data` it also carries an ICC
// profile, XMP and a comment.
inline bool make_photo(const std::filesystem::path& file, std::size_t width, std::size_t height,
                       unsigned orientation, bool private_data = false) {
    return make_changed_jpeg(file, width, height, 1, [&](Image* image) {
        // Stored as the library stores what it reads, also a number that names no orientation.
        const std::underlying_type_t<OrientationType> stored = orientation;
        std::memcpy(&image->orientation, &stored, sizeof stored);
        if (!set_profile(image, "exif", exif_block(orientation))) {
            return false;
        }
        return !private_data ||
               (set_profile(image, "icc", icc_block()) && set_profile(image, "xmp", photo_xmp) &&
                SetImageProperty(image, "comment", photo_comment) != MagickFalse);
    });
}

// What a written picture carries, as the library reads it back.
struct PhotoFacts {
    bool readable = false;
    std::size_t width = 0;
    std::size_t height = 0;
    OrientationType orientation = UndefinedOrientation;
    bool red_top_left = false; // the colour near the top left corner: much red, much green
    bool green_top_left = false;
    std::map<std::string, std::string> profiles; // by name, with their bytes
    std::map<std::string, std::string> properties;
};

inline PhotoFacts read_photo(const std::filesystem::path& file) {
    PhotoFacts facts;
    magick::ImageList images = read_pictures(file);
    const auto exception = magick::make_exception();
    if (images.empty()) {
        return facts;
    }
    Image* image = images.first();
    facts.readable = true;
    facts.width = image->columns;
    facts.height = image->rows;
    facts.orientation = image->orientation;
    PixelPacket pixel{};
    GetOneVirtualPixel(image, 2, 2, &pixel, exception.get());
    facts.red_top_left = pixel.red > QuantumRange / 2;
    facts.green_top_left = pixel.green > QuantumRange / 2;
    // Reading "exif:*" makes the library take every EXIF entry into the properties.
    GetImageProperty(image, "exif:*");
    ResetImagePropertyIterator(image);
    while (const char* name = GetNextImageProperty(image)) {
        const char* value = GetImageProperty(image, name);
        facts.properties[name] = value != nullptr ? value : "";
    }
    ResetImageProfileIterator(image);
    while (const char* name = GetNextImageProfile(image)) {
        const StringInfo* profile = GetImageProfile(image, name);
        facts.profiles[name] =
            std::string(reinterpret_cast<const char*>(GetStringInfoDatum(profile)),
                        GetStringInfoLength(profile));
    }
    return facts;
}

} // namespace pixavo::testing
