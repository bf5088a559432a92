/*
 * Turns job settings into the ordered element list that one conversion runs on.
 * build_format_options appends the format, size and resolution groups; settings_vector and
 * command_line_vector wrap them between the program element with its source and the output
 * element, while combined_vector spells out its own options. No state is kept between calls.
 * Position carries meaning: an option's argument must follow it directly, and the output must be
 * appended last, because the option loop stops before the final element.
 */
#include "option_vector.h"

#include "output_formats.h"

#include <array>
#include <string_view>

namespace pixavo {
namespace {

// "<a>x<b>", signed decimal numbers without blanks.
std::string pair_text(int first, int second) {
    return std::to_string(first) + "x" + std::to_string(second);
}

// The PDF resolution: below 1 dpi a page would be immense or negative, so such a value is taken
// as 72, as the settings window saves it.
int pdf_resolution(int dpi) {
    return dpi < 1 ? 72 : dpi;
}

// Index of a BMP or PostScript variant; values outside the table fall back to variant 1.
template <std::size_t N> std::size_t variant_index(int value) {
    // The sign is tested before the cast, as a negative int would turn into a huge index. With N =
    // 3, a value of 2 stays 2, while 3 and -1 both give 1. The fallback needs a table of at least
    // two entries.
    return value >= 0 && static_cast<std::size_t>(value) < N ? static_cast<std::size_t>(value) : 1;
}

// The position is the stored ps_compress value, so the default of 1 picks LZW. Reordering either
// name table would change what existing settings mean.
constexpr std::array<std::string_view, 4> ps_compression_names{"JPEG", "LZW", "RLE", "ZIP"};
// Numbered separately from the PostScript table: 3 is JPEG here but ZIP there.
constexpr std::array<std::string_view, 7> tiff_compression_names{"NONE", "FAX3", "GROUP4", "JPEG",
                                                                 "LZW",  "RLE",  "ZIP"};

// The compression name at `value`, or an empty view outside the table.
template <std::size_t N>
std::string_view name_at(const std::array<std::string_view, N>& names, int value) {
    return value >= 0 && static_cast<std::size_t>(value) < N
               ? names[static_cast<std::size_t>(value)]
               : std::string_view{};
}

// Adds the option and its argument together or not at all. An empty name, which is what name_at
// gives for a number outside its table, therefore leaves the vector without a compression option.
void append_compression(std::string_view name, OptionVector& vector) {
    if (!name.empty()) {
        vector.emplace_back("-compression");
        vector.emplace_back(name);
    }
}

// The format's own options.
void append_format_group(int format, const JobSettings& settings, OptionVector& vector) {
    // Formats without a case add nothing here, but still receive their size and density from the
    // later groups.
    switch (format) {
    case format::bmp:
        if (settings.bmp_compress) {
            append_compression("RLE", vector);
        }
        break;
    case format::pdf:
        append_compression("RLE", vector);
        break;
    case format::png:
        // The number is passed on without a range check. Whether it takes effect depends on the
        // option table of the walk: CommandLine checks it but does not keep it.
        vector.emplace_back("-quality");
        vector.push_back(std::to_string(settings.png_quality));
        if (settings.png_progressive) {
            vector.emplace_back("-interlace");
            vector.emplace_back("Plane");
        }
        break;
    case format::ps:
        if (settings.ps_compress_on) {
            append_compression(name_at(ps_compression_names, settings.ps_compress), vector);
        }
        break;
    case format::tiff:
        if (settings.tiff_black) {
            vector.emplace_back("-monochrome");
        }
        append_compression(name_at(tiff_compression_names, settings.tiff_compress), vector);
        break;
    case format::yuv:
        vector.emplace_back("-interlace");
        vector.emplace_back("partition");
        break;
    default:
        break;
    }
}

// "-sample" with the size text; "!" asks for exactly that size, ignoring the proportions.
void append_size_group(const JobSettings& settings, OptionVector& vector) {
    if (settings.size.empty()) {
        return;
    }
    vector.emplace_back("-sample");
    // With keep_proportions off, which is the default, "800x600" becomes "800x600!".
    vector.push_back(settings.keep_proportions ? settings.size : settings.size + "!");
}

// "-density" and, for the formats that can hold several pages, "-adjoin".
void append_resolution_group(int format, const JobSettings& settings, OptionVector& vector) {
    // The option is written before the switch, so each branch must push exactly one resolution
    // text first, and only then "-adjoin". A new case that pushes no text would leave the next
    // element to be taken as the density.
    vector.emplace_back("-density");
    switch (format) {
    case format::pdf:
        vector.push_back(
            pair_text(pdf_resolution(settings.pdf_dpi), pdf_resolution(settings.pdf_dpi)));
        // Any value other than 0 counts as set here, so 2 or -1 also adds "-adjoin".
        if (settings.pdf_adjoin != 0) {
            vector.emplace_back("-adjoin");
        }
        break;
    case format::ps:
        vector.push_back(pair_text(settings.density, settings.density));
        if (settings.ps_adjoin) {
            vector.emplace_back("-adjoin");
        }
        break;
    case format::tiff:
        // Horizontal comes first, although the settings declare the vertical field first:
        // tiff_dpi_h 300 and tiff_dpi_v 200 give "300x200".
        vector.push_back(pair_text(settings.tiff_dpi_h, settings.tiff_dpi_v));
        if (settings.tiff_adjoin) {
            vector.emplace_back("-adjoin");
        }
        break;
    default: {
        // Only 0 is replaced, giving "72x72"; other values pass through as they are.
        const int density = settings.density == 0 ? 72 : settings.density;
        vector.push_back(pair_text(density, density));
        break;
    }
    }
}

} // namespace

void build_format_options(int format, const JobSettings& settings, OptionVector& vector) {
    append_format_group(format, settings, vector);
    append_size_group(settings, vector);
    append_resolution_group(format, settings, vector);
}

// BMP and PostScript are looked up in their variant tables before the general format table is
// consulted, so an out-of-range variant still yields the writer of variant 1. A format that
// find_output_format does not know yields an empty name.
std::string output_writer_name(int format, const JobSettings& settings) {
    if (format == format::bmp) {
        return std::string(
            bmp_variants[variant_index<bmp_variants.size()>(settings.bmp_type)].writer);
    }
    if (format == format::ps) {
        return std::string(ps_variants[variant_index<ps_variants.size()>(settings.ps_type)].writer);
    }
    const OutputFormat* found = find_output_format(format);
    return found != nullptr ? std::string(found->writer) : std::string();
}

// A writer X and the path /out/a give "X:/out/a". The prefix makes the library use that writer
// whatever extension the path has.
std::string output_element(int format, const JobSettings& settings,
                           const std::string& output_path) {
    const std::string writer = output_writer_name(format, settings);
    return writer.empty() ? output_path : writer + ":" + output_path;
}

OptionVector settings_vector(int format, const JobSettings& settings, const std::string& source,
                             const std::string& output_path) {
    const bool bmp = format == format::bmp;
    // Computed for every format but used only together with bmp, as bmp_type says nothing about
    // the others.
    const std::size_t bmp_variant = variant_index<bmp_variants.size()>(settings.bmp_type);

    OptionVector vector{program_element};
    // For variant 0 the flag stands ahead of the source, so a walk from the front meets it before
    // the picture is read. The matching "-colors 2" follows after the format options.
    if (bmp && bmp_variant == 0) {
        vector.emplace_back("-monochrome");
    }
    vector.push_back(source);
    build_format_options(format, settings, vector);
    if (bmp && bmp_variant == 0) {
        vector.emplace_back("-colors");
        vector.emplace_back("2");
    } else if (bmp && bmp_variant == 1) {
        // The BMP writer picks its bit depth from the picture: 256 colours give an 8-bit palette.
        vector.emplace_back("-colors");
        vector.emplace_back("256");
    }
    vector.push_back(output_element(format, settings, output_path));
    return vector;
}

// bmp_type has no influence here, as neither the variant's writer nor its "-colors" pair is added.
// A TIFF with tiff_black set still gets "-monochrome", because that comes from the shared format
// group.
OptionVector command_line_vector(int format, const JobSettings& settings, const std::string& source,
                                 const std::string& destination) {
    OptionVector vector{program_element, source};
    build_format_options(format, settings, vector);
    vector.push_back(destination);
    return vector;
}

OptionVector combined_vector(const std::vector<std::string>& files, int dpi,
                             const std::string& document) {
    OptionVector vector;
    // Seven elements are added besides the files: the program name, two option pairs, "-adjoin"
    // and the document. Three files thus make ten elements.
    vector.reserve(files.size() + 7);
    vector.emplace_back(program_element);
    for (const std::string& file : files) {
        // The prefix also keeps a file name that begins with a sign from being taken as an option.
        vector.push_back("JPEG:" + file);
    }
    // These repeat the PDF choices of the format and resolution groups, so a change there has to
    // be made here too. Unlike there, "-adjoin" is unconditional and no "-sample" is added.
    vector.emplace_back("-compression");
    vector.emplace_back("RLE");
    vector.emplace_back("-density");
    vector.push_back(pair_text(pdf_resolution(dpi), pdf_resolution(dpi)));
    vector.emplace_back("-adjoin");
    vector.push_back(document);
    return vector;
}

} // namespace pixavo
