#include "formats/format_table.h"

#include "documents/dcx_join.h"
#include "documents/tiff_join.h"
#include "library/heif_writer.h"
#include "settings_table.h"

#include <array>
#include <limits>
#include <span>

namespace pixavo {

namespace {

using Lines = std::vector<std::string>;

// "<a>x<b>", signed decimal numbers without blanks.
std::string pair_text(int first, int second) {
    return std::to_string(first) + "x" + std::to_string(second);
}

// The entry at `value` of a table, or nullptr outside it.
template <typename T> const T* entry_at(std::span<const T> table, int value) {
    return value >= 0 && static_cast<std::size_t>(value) < table.size()
               ? &table[static_cast<std::size_t>(value)]
               : nullptr;
}
template <typename T, std::size_t N> const T* entry_at(const std::array<T, N>& table, int value) {
    return entry_at(std::span<const T>(table), value);
}

// The index of a BMP or PostScript variant setting in a list of `count`; values outside the list
// give variant 1.
std::size_t variant_index(int value, std::size_t count) {
    return value >= 0 && static_cast<std::size_t>(value) < count ? static_cast<std::size_t>(value)
                                                                 : 1;
}

void append_compression(std::string_view name, OptionVector& vector) {
    vector.emplace_back("-compression");
    vector.emplace_back(name);
}

void nothing(const JobSettings&, OptionVector&) {}
void no_lines(const JobSettings&, Lines&) {}
std::string_view by_extension(const JobSettings&) {
    return {};
}
void as_written(const JobSettings&, ImageInfo*, magick::ImageList&) {}
bool never_kept(const JobSettings&) {
    return false;
}
OwnPictureWriter library_writes(const JobSettings&) {
    return nullptr;
}

// BMP: black and white, 256 colours or 16 million colours (BMP/bmp_type), all written by the
// BMP writer; the depth is set by the options and by bmp_fit.

enum class BmpDepth { BlackAndWhite, Colors256, Colors16M };

BmpDepth bmp_depth(const JobSettings& s) {
    return static_cast<BmpDepth>(variant_index(s.bmp_type, settings::bmp_type.labels.size()));
}

void bmp_report(const JobSettings& s, Lines& lines) {
    // The report names the depth by its list label.
    if (const auto* depth = entry_at(settings::bmp_type.labels, s.bmp_type)) {
        lines.push_back("         ps_type: " + std::string(*depth));
    }
}

void bmp_options(const JobSettings& s, OptionVector& vector) {
    if (s.bmp_compress) {
        append_compression("RLE", vector);
    }
}

void bmp_before_source(const JobSettings& s, OptionVector& vector) {
    if (bmp_depth(s) == BmpDepth::BlackAndWhite) {
        vector.emplace_back("-monochrome");
    }
}

void bmp_before_output(const JobSettings& s, OptionVector& vector) {
    switch (bmp_depth(s)) {
    case BmpDepth::BlackAndWhite:
        vector.emplace_back("-colors");
        vector.emplace_back("2");
        break;
    case BmpDepth::Colors256:
        // The BMP writer picks its bit depth from the picture: 256 colours give an 8-bit palette.
        vector.emplace_back("-colors");
        vector.emplace_back("256");
        break;
    case BmpDepth::Colors16M:
        break;
    }
}

std::string_view bmp_writer(const JobSettings&) {
    return "BMP";
}

// Left to itself the BMP writer keeps a photo in 24 bits but a picture of few colours in a
// palette, compresses every 8-bit palette unless told not to, and turns a black-and-white picture
// into an 8-bit one to compress it (run-length coding exists for 4 and 8 bits only). So: black and
// white is always 1 bit and uncompressed, 256 colours is an 8-bit palette compressed only when
// asked, 16 million colours is 24 bits.
void bmp_fit(const JobSettings& s, ImageInfo* info, magick::ImageList& images) {
    const BmpDepth depth = bmp_depth(s);
    const bool run_length = s.bmp_compress && depth == BmpDepth::Colors256;
    info->compression = run_length ? RLECompression : NoCompression;
    for (Image* image = images.first(); image != nullptr; image = GetNextImageInList(image)) {
        image->compression = info->compression;
        if (depth == BmpDepth::Colors16M) {
            SetImageStorageClass(image, DirectClass);
        }
    }
}

// PDF: run-length compressed pages at PDF/dpi (pdf_resolution).

void pdf_options(const JobSettings&, OptionVector& vector) {
    append_compression("RLE", vector);
}

void pdf_resolution_options(const JobSettings& s, OptionVector& vector) {
    vector.emplace_back("-density");
    vector.push_back(pair_text(pdf_resolution(s), pdf_resolution(s)));
    if (s.pdf_adjoin != 0) {
        vector.emplace_back("-adjoin");
    }
}

// A PDF page keeps its source's JPEG data when PDF/keep_jpeg is on and no resize is asked for.
bool pdf_keeps_jpeg(const JobSettings& s) {
    return s.pdf_keep_jpeg != 0 && s.size.empty();
}

// A combined PDF takes each page as it is made; its pages are written by the PDF writer.
constexpr DocumentRules pdf_document{std::numeric_limits<std::size_t>::max(), "PDF", nullptr};

// JPEG: the quality of JPEG/quality when it is one from 1 to 100; none leaves the library's own,
// which keeps the quality the source was saved with, and adds nothing to the vector.

bool jpeg_quality_given(const JobSettings& s) {
    return settings::within_limits(settings::jpeg_quality, s.jpeg_quality);
}

void jpeg_report(const JobSettings& s, Lines& lines) {
    if (jpeg_quality_given(s)) {
        lines.push_back("         quality: " + std::to_string(s.jpeg_quality));
    }
}

void jpeg_options(const JobSettings& s, OptionVector& vector) {
    if (jpeg_quality_given(s)) {
        vector.emplace_back("-quality");
        vector.push_back(std::to_string(s.jpeg_quality));
    }
}

// PNG: quality and interlacing.

void png_report(const JobSettings& s, Lines& lines) {
    lines.push_back("         quality: " + std::to_string(s.png_quality));
    lines.push_back("     progressive: " + std::to_string(s.png_progressive));
}

void png_options(const JobSettings& s, OptionVector& vector) {
    vector.emplace_back("-quality");
    vector.push_back(std::to_string(s.png_quality));
    if (s.png_progressive) {
        vector.emplace_back("-interlace");
        vector.emplace_back("Plane");
    }
}

// PostScript: the variant of PS/ps_type, compressed by PS/ps_compress when PS/compress is on.

// The writer of each entry of the PostScript type list, which the report shows as its name.
constexpr std::array<std::string_view, 8> ps_writers{"PS",  "PS2", "PS3",  "EPI",
                                                     "EPS", "EPT", "EPSI", "EPSF"};
static_assert(ps_writers.size() == settings::labels::ps_type.size());

// The library's compressions, named as the settings window's list shows them.
constexpr std::span<const std::string_view> ps_compression_names = settings::ps_compress.labels;

void ps_report(const JobSettings& s, Lines& lines) {
    if (const auto* writer = entry_at(ps_writers, s.ps_type)) {
        lines.push_back("         ps_type: " + std::string(*writer));
    }
    if (const auto* compression = entry_at(ps_compression_names, s.ps_compress)) {
        lines.push_back("     ps_compress: " + std::string(*compression));
    }
}

void ps_options(const JobSettings& s, OptionVector& vector) {
    const auto* compression = entry_at(ps_compression_names, s.ps_compress);
    if (s.ps_compress_on && compression != nullptr) {
        append_compression(*compression, vector);
    }
}

void ps_resolution_options(const JobSettings& s, OptionVector& vector) {
    vector.emplace_back("-density");
    vector.push_back(pair_text(s.density, s.density));
    if (s.ps_adjoin) {
        vector.emplace_back("-adjoin");
    }
}

std::string_view ps_writer(const JobSettings& s) {
    return ps_writers[variant_index(s.ps_type, ps_writers.size())];
}

// TIFF: compression, black and white, a resolution of its own.

// Indexed by TIFF/compress: no compression, then the library's name of each entry of the settings
// window's list.
constexpr std::array<std::string_view, 7> tiff_compression_names{"NONE", "FAX3", "GROUP4", "JPEG",
                                                                 "LZW",  "RLE",  "ZIP"};
constexpr std::array<std::string_view, 7> tiff_compression_report_names{
    "none", "FAX3", "GROUP4", "JPEG", "LZW", "RLE", "ZIP"};
static_assert(tiff_compression_names.size() ==
              settings::tiff_compress.first_value + settings::labels::tiff_compression.size());

void tiff_report(const JobSettings& s, Lines& lines) {
    if (const auto* compression = entry_at(tiff_compression_report_names, s.tiff_compress)) {
        lines.push_back("     compression: " + std::string(*compression));
    }
    lines.push_back("vert. resolution: " + std::to_string(s.tiff_dpi_v));
}

void tiff_options(const JobSettings& s, OptionVector& vector) {
    if (s.tiff_black) {
        vector.emplace_back("-monochrome");
    }
    if (const auto* compression = entry_at(tiff_compression_names, s.tiff_compress)) {
        append_compression(*compression, vector);
    }
}

void tiff_resolution_options(const JobSettings& s, OptionVector& vector) {
    vector.emplace_back("-density");
    vector.push_back(pair_text(s.tiff_dpi_h, s.tiff_dpi_v));
    if (s.tiff_adjoin) {
        vector.emplace_back("-adjoin");
    }
}

// A combined TIFF is joined of its pages once all are made.
Result<> join_tiff(const std::vector<std::string>& page_files, int out_fd) {
    return join_tiff_pages(page_files, out_fd);
}
constexpr DocumentRules tiff_document{tiff_page_limit, "TIFF", join_tiff};

// DCX: nothing of its own for one output; a combined DCX is joined of its pages once all are
// made.
Result<> join_dcx(const std::vector<std::string>& page_files, int out_fd) {
    return join_dcx_pages(page_files, out_fd);
}
constexpr DocumentRules dcx_document{dcx_page_limit, "DCX", join_dcx};

// Y, U, V files: the three planes, each in a file of its own.

void yuv_options(const JobSettings&, OptionVector& vector) {
    vector.emplace_back("-interlace");
    vector.emplace_back("partition");
}

// WebP, AVIF and HEIC: the quality of their key when it is one from 1 to 100, as for JPEG; none
// leaves the library's own, which keeps the quality the source was saved with. A lossless WebP
// keeps every pixel; the writer then takes the quality as the effort of its compression.

void append_quality(const settings::Key& key, int quality, OptionVector& vector) {
    if (settings::within_limits(key, quality)) {
        vector.emplace_back("-quality");
        vector.push_back(std::to_string(quality));
    }
}

void report_quality(const settings::Key& key, int quality, Lines& lines) {
    if (settings::within_limits(key, quality)) {
        lines.push_back("         quality: " + std::to_string(quality));
    }
}

void webp_report(const JobSettings& s, Lines& lines) {
    report_quality(settings::webp_quality, s.webp_quality, lines);
    lines.push_back("        lossless: " + std::to_string(s.webp_lossless));
}

void webp_options(const JobSettings& s, OptionVector& vector) {
    append_quality(settings::webp_quality, s.webp_quality, vector);
    if (s.webp_lossless != 0) {
        vector.emplace_back("-define");
        vector.emplace_back("webp:lossless=true");
    }
}

// AVIF and HEIC: an encoder speed the library cannot pass on; with one set, the pictures go
// through libheif's encoder at that speed, prepared as the library's writer prepares them.

void report_speed(const settings::Key& key, int speed, Lines& lines) {
    if (settings::within_limits(key, speed)) {
        lines.push_back("           speed: " + std::to_string(speed));
    }
}

Result<> avif_write(const JobSettings& s, ImageInfo* info, magick::ImageList& images,
                    std::FILE* file) {
    return write_heif(info, images, HeifCodec::av1, s.avif_speed, file);
}

OwnPictureWriter avif_writer(const JobSettings& s) {
    return settings::within_limits(settings::avif_speed, s.avif_speed) ? avif_write : nullptr;
}

Result<> heic_write(const JobSettings& s, ImageInfo* info, magick::ImageList& images,
                    std::FILE* file) {
    return write_heif(info, images, HeifCodec::hevc, s.heic_speed, file);
}

OwnPictureWriter heic_writer(const JobSettings& s) {
    return settings::within_limits(settings::heic_speed, s.heic_speed) ? heic_write : nullptr;
}

void avif_report(const JobSettings& s, Lines& lines) {
    report_quality(settings::avif_quality, s.avif_quality, lines);
    report_speed(settings::avif_speed, s.avif_speed, lines);
}

void avif_options(const JobSettings& s, OptionVector& vector) {
    append_quality(settings::avif_quality, s.avif_quality, vector);
}

void heic_report(const JobSettings& s, Lines& lines) {
    report_quality(settings::heic_quality, s.heic_quality, lines);
    report_speed(settings::heic_speed, s.heic_speed, lines);
}

void heic_options(const JobSettings& s, OptionVector& vector) {
    append_quality(settings::heic_quality, s.heic_quality, vector);
}

// A format with nothing of its own: default resolution, writer by extension.
constexpr FormatRules plain(const OutputFormat& basics, const DocumentRules* document = nullptr) {
    return {basics,     no_lines, nothing,       append_default_resolution,
            nothing,    nothing,  by_extension,  as_written,
            never_kept, document, library_writes};
}

constexpr std::array<FormatRules, output_formats.size()> table{{
    {output_formats[format::bmp], bmp_report, bmp_options, append_default_resolution,
     bmp_before_source, bmp_before_output, bmp_writer, bmp_fit, never_kept, nullptr,
     library_writes},
    plain(output_formats[format::dcx], &dcx_document),
    plain(output_formats[format::eps]),
    plain(output_formats[format::gif]),
    {output_formats[format::jpeg], jpeg_report, jpeg_options, append_default_resolution, nothing,
     nothing, by_extension, as_written, never_kept, nullptr, library_writes},
    plain(output_formats[format::jp2]),
    {output_formats[format::pdf], no_lines, pdf_options, pdf_resolution_options, nothing, nothing,
     by_extension, as_written, pdf_keeps_jpeg, &pdf_document, library_writes},
    {output_formats[format::png], png_report, png_options, append_default_resolution, nothing,
     nothing, by_extension, as_written, never_kept, nullptr, library_writes},
    {output_formats[format::ps], ps_report, ps_options, ps_resolution_options, nothing, nothing,
     ps_writer, as_written, never_kept, nullptr, library_writes},
    plain(output_formats[format::tga]),
    {output_formats[format::tiff], tiff_report, tiff_options, tiff_resolution_options, nothing,
     nothing, by_extension, as_written, never_kept, &tiff_document, library_writes},
    {output_formats[format::yuv], no_lines, yuv_options, append_default_resolution, nothing,
     nothing, by_extension, as_written, never_kept, nullptr, library_writes},
    {output_formats[format::webp], webp_report, webp_options, append_default_resolution, nothing,
     nothing, by_extension, as_written, never_kept, nullptr, library_writes},
    {output_formats[format::avif], avif_report, avif_options, append_default_resolution, nothing,
     nothing, by_extension, as_written, never_kept, nullptr, avif_writer},
    {output_formats[format::heic], heic_report, heic_options, append_default_resolution, nothing,
     nothing, by_extension, as_written, never_kept, nullptr, heic_writer},
}};

// Each row is at its format's place, and a format has document rules exactly when the shared
// table gives it a document kind.
consteval bool rows_in_place() {
    for (std::size_t place = 0; place < table.size(); ++place) {
        const FormatRules& row = table[place];
        if (row.basics.number != static_cast<int>(place) ||
            (row.document != nullptr) != (row.basics.document != DocumentKind::none) ||
            (row.document != nullptr &&
             (row.document->join == nullptr) != (row.basics.document == DocumentKind::streamed))) {
            return false;
        }
    }
    return true;
}
static_assert(rows_in_place(), "each format's rules must be at its number and match its kind");

} // namespace

int pdf_resolution(const JobSettings& settings) {
    return settings.pdf_dpi < 1 ? 72 : settings.pdf_dpi;
}

void append_pdf_document_options(int dpi, OptionVector& vector) {
    JobSettings document_settings;
    document_settings.pdf_dpi = dpi;
    document_settings.pdf_adjoin = 0;
    pdf_options(document_settings, vector);
    pdf_resolution_options(document_settings, vector);
    vector.emplace_back("-adjoin");
}

void append_default_resolution(const JobSettings& settings, OptionVector& vector) {
    const int density = settings.density == 0 ? 72 : settings.density;
    vector.emplace_back("-density");
    vector.push_back(pair_text(density, density));
}

const FormatRules& format_rules(const OutputFormat& format) {
    return table[static_cast<std::size_t>(format.number)];
}

const FormatRules* format_rules(int number) {
    const OutputFormat* format = find_output_format(number);
    return format != nullptr ? &format_rules(*format) : nullptr;
}

} // namespace pixavo
