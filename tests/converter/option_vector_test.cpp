/*
 * Checks, without converting a picture, the exact list of elements that the option builders
 * produce for a format and a set of job settings. A table row gives its settings as text; that
 * text is laid over a fixed baseline, built() hands the result to one of the five builders, and
 * the returned list is compared with the expected text split at blanks. Two further tests compare
 * builder results with each other and check appending to a list that already has content. The
 * tests share only constant tables, so they can run in any order.
 */
#include "formats/option_vector.h"

#include "output_formats.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace pixavo {
namespace {

// The expected texts in the table spell this path out instead of using the constant, so changing
// it here means changing the rows of the Settings and CommandLine kinds as well.
const std::string source = "/photos/img1.jpg";

// Settings with every format option off, so each case turns on only what it looks at.
JobSettings plain_settings() {
    // only_shrink, jpeg_quality and the WebP, AVIF and HEIC fields are not assigned below and keep
    // what JobSettings starts with. The rows count on those starting values adding nothing: a
    // plain JPEG, for example, is expected to give just "-density 150x150", with no quality pair.
    JobSettings settings;
    // Differs on purpose of comparison from the 72 given to PDF and TIFF below: a list with
    // 150x150 shows that the general density was used, one with 72x72 that the format's own
    // resolution was, or the fallback for 0.
    settings.density = 150;
    // An empty size means no -sample pair at all, so rows that don't name a size expect none.
    settings.size.clear();
    // With proportions off, a row that sets just "size=800x600" expects the exact form "800x600!";
    // it has to add keep_proportions=1 to get "800x600".
    settings.keep_proportions = false;
    settings.bmp_type = 1;
    settings.bmp_compress = false;
    settings.pdf_adjoin = 0;
    settings.pdf_dpi = 72;
    // Unlike the other qualities this one is not off: a PNG list carries a -quality pair even when
    // a row changes nothing about PNG.
    settings.png_quality = 75;
    settings.png_progressive = false;
    settings.ps_type = 0;
    settings.ps_compress_on = false;
    settings.ps_compress = 0;
    settings.ps_adjoin = false;
    settings.tiff_compress = 0;
    settings.tiff_dpi_h = 72;
    settings.tiff_dpi_v = 72;
    settings.tiff_black = false;
    settings.tiff_adjoin = false;
    return settings;
}

// Ties the name used in a row's text to the member it sets. The pointer type admits int members
// alone, which is why the on/off options fit here but the textual size does not and is handled
// separately in settings_with.
struct NumberSetting {
    const char* name;
    int JobSettings::*field;
};

// A numeric setting must be listed here before a row can change it; a name that is missing makes
// settings_with report a failure. The order has no effect, since the whole table is searched for
// each pair.
const NumberSetting number_settings[] = {
    {"density", &JobSettings::density},
    {"keep_proportions", &JobSettings::keep_proportions},
    {"only_shrink", &JobSettings::only_shrink},
    {"jpeg_quality", &JobSettings::jpeg_quality},
    {"webp_quality", &JobSettings::webp_quality},
    {"webp_lossless", &JobSettings::webp_lossless},
    {"avif_quality", &JobSettings::avif_quality},
    {"heic_quality", &JobSettings::heic_quality},
    {"bmp_type", &JobSettings::bmp_type},
    {"bmp_compress", &JobSettings::bmp_compress},
    {"pdf_adjoin", &JobSettings::pdf_adjoin},
    {"pdf_dpi", &JobSettings::pdf_dpi},
    {"png_quality", &JobSettings::png_quality},
    {"png_progressive", &JobSettings::png_progressive},
    {"ps_type", &JobSettings::ps_type},
    {"ps_compress_on", &JobSettings::ps_compress_on},
    {"ps_compress", &JobSettings::ps_compress},
    {"ps_adjoin", &JobSettings::ps_adjoin},
    {"tiff_compress", &JobSettings::tiff_compress},
    {"tiff_dpi_h", &JobSettings::tiff_dpi_h},
    {"tiff_dpi_v", &JobSettings::tiff_dpi_v},
    {"tiff_black", &JobSettings::tiff_black},
    {"tiff_adjoin", &JobSettings::tiff_adjoin},
};

// The plain settings with `changes` made: blank-separated "name=value" pairs ("size=800x600
// keep_proportions=1").
JobSettings settings_with(const std::string& changes) {
    // Starts from a fresh baseline on each call, so nothing leaks from one row to the next. An
    // empty text leaves the baseline as it is, and when a name occurs twice the later pair wins.
    JobSettings settings = plain_settings();
    std::istringstream pairs(changes);
    for (std::string pair; pairs >> pair;) {
        // Splits at the first equals sign: "tiff_dpi_h=300" gives the name "tiff_dpi_h" and the
        // value "300". Without an equals sign the whole word is the name and the value is empty.
        const auto equals = pair.find('=');
        const std::string name = pair.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
        // The size is taken over as text, unparsed, and must skip the search below, where its name
        // would count as unknown.
        if (name == "size") {
            settings.size = value;
            continue;
        }
        bool known = false;
        for (const NumberSetting& number : number_settings) {
            if (name == number.name) {
                // The member access binds tighter than the pointer-to-member operator, so this
                // reads as settings.*(number.field). std::stoi accepts a sign, which the rows with
                // -1 or -5 need, and throws on an empty or non-numeric value, which ends the
                // running test with a failure.
                settings.*number.field = std::stoi(value);
                known = true;
            }
        }
        // Catches a misspelt name, which would otherwise leave the baseline untouched and let a
        // row pass or fail for the wrong reason. The check is not fatal, so the remaining pairs
        // are still applied.
        EXPECT_TRUE(known) << "no setting " << name;
    }
    return settings;
}

// What a case builds.
enum class Build {
    // The full settings-driven list. It is the kind that shows the writer prefix and the colour
    // reduction, as in "-colors 256 BMP:/out/img1.bmp".
    Settings,      // settings_vector of the source into `path`
    // Has the same format options as Settings, but the rows expect the bare destination: no "BMP:"
    // or "PS2:" in front, and no -monochrome or -colors for a black-and-white BMP.
    CommandLine,   // command_line_vector of the source into `path`
    // Just the middle part of a list, with neither source nor output, so rows of this kind leave
    // the path empty.
    FormatOptions, // build_format_options into an empty vector
    OutputElement, // output_element of `path`, as a list of one
    // Of the settings, just pdf_dpi is passed on. The expected lists always end in "-adjoin" and
    // the path, even though pdf_adjoin is 0 in the baseline.
    Combined,      // combined_vector of `files` into `path` at the PDF resolution
};

// One row of the table, filled in by position, so the order of the members must stay in step with
// the rows. The row is run once for each of its formats.
struct Case {
    const char* label;
    Build build;
    // An empty list would make the row check nothing. Combined rows name PDF just to be run once,
    // because the number itself is not used there.
    std::vector<int> formats; // each of these formats gives the same elements
    std::string changes;      // to the plain settings, see settings_with
    std::string path;         // the output, destination or document
    // Compared as a whole list, so a missing, extra or swapped element fails the row. An element
    // that contains a blank, or is empty, cannot be written in this form.
    std::string expected;     // the elements, separated by blanks
    // The default lets the rows of the other kinds stop after the expected text.
    std::string files = "";   // Combined only, separated by blanks
};

// The elements of a text of blank-separated elements.
OptionVector elements(const std::string& text) {
    // Runs of blanks count as one separator and an empty text gives an empty list. The same split
    // serves the expected elements and the input files of a combined document.
    OptionVector vector;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        vector.push_back(word);
    }
    return vector;
}

// Turns a row into the list to be compared: the changes become settings first, then the row's kind
// selects the builder. The format is passed separately because one row can cover several.
OptionVector built(const Case& c, int format) {
    const JobSettings settings = settings_with(c.changes);
    OptionVector vector;
    switch (c.build) {
    case Build::Settings:
        // Goes through find_output_format instead of indexing, because rows of this kind also use
        // numbers outside the table, such as -1, and expect a list with just size and density for
        // them.
        return settings_vector(find_output_format(format), settings, source, c.path);
    case Build::CommandLine:
        // Indexes the table directly, here and for FormatOptions, so rows of these two kinds may
        // name only formats from 0 up to past_the_table - 1.
        return command_line_vector(output_formats[format], settings, source, c.path);
    case Build::FormatOptions:
        // This builder appends to the list it is given. It gets an empty one here, so the result
        // is exactly what it added.
        build_format_options(output_formats[format], settings, vector);
        return vector;
    case Build::OutputElement:
        // Wrapped into a list of one, so that a single element can be compared in the same way as
        // the full lists.
        return {output_element(find_output_format(format), settings, c.path)};
    case Build::Combined:
        // The resolution is passed as the row sets it, so the change of 0 or -3 into 72 that the
        // rows expect has to happen inside combined_vector.
        return combined_vector(elements(c.files), settings.pdf_dpi, c.path);
    }
    // Every kind returns inside the switch, so this is reached only by a value that is none of the
    // enumerators.
    return vector;
}

// These lists must stay above the table: they are initialised in the order they are written, and
// the rows copy them while the table is being built.
const std::vector<int> bmp{format::bmp};
const std::vector<int> pdf{format::pdf};
const std::vector<int> png{format::png};
const std::vector<int> ps{format::ps};
const std::vector<int> tiff{format::tiff};
const std::vector<int> yuv{format::yuv};
const std::vector<int> gif{format::gif};
const std::vector<int> dcx{format::dcx};
const std::vector<int> jpeg{format::jpeg};
const std::vector<int> webp{format::webp};
const std::vector<int> avif{format::avif};
const std::vector<int> heic{format::heic};
const std::vector<int> webp_avif_heic{format::webp, format::avif, format::heic};
// BMP can stand here although its settings-driven list also carries "-colors 256": the row calls
// build_format_options, whose result for BMP holds no colour count.
const std::vector<int> general_density{format::gif, format::jpeg, format::bmp};
// Number 4 is JPEG, which does have a quality of its own. It belongs here because the row that
// uses this list leaves jpeg_quality alone; adding a quality there would need 4 taken out.
const std::vector<int> without_own_options{1, 2, 3, 4, 5, 9};
const std::vector<int> all_but_jpeg{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11};
// A number that stays outside the table however many formats it holds.
constexpr int past_the_table = static_cast<int>(output_formats.size());
// Numbers 0 and 8 are left out because BMP and PostScript outputs carry a writer prefix. The two
// numbers outside the table are expected to give the bare path too.
const std::vector<int> without_variants{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, past_the_table, -1};
// Covers the first number past the end, one below the start and one far beyond.
const std::vector<int> outside_the_table{past_the_table, -1, 1000};

// The usual order in the expected lists is the format's own options, then -sample, then -density,
// then -adjoin or -colors, then the output. "size=640x480 only_shrink=1" gives "640x480!>": the
// exclamation mark for an exact size comes before the mark for shrinking. Where an expected text
// runs over several literals, the compiler joins them without a separator, so a literal that ends
// between two elements needs its closing blank.
const Case cases[] = {
    // Settings-driven conversions.
    {"black-and-white BMP with compression", Build::Settings, bmp, "bmp_type=0 bmp_compress=1",
     "/out/img1.bmp",
     "Pixavo -monochrome /photos/img1.jpg -compression RLE -density 150x150 -colors 2 "
     "BMP:/out/img1.bmp"},
    {"progressive PNG with a proportional size", Build::Settings, png,
     "png_quality=75 png_progressive=1 size=800x600 keep_proportions=1", "/out/img1.png",
     "Pixavo /photos/img1.jpg -quality 75 -interlace Plane -sample 800x600 -density 150x150 "
     "/out/img1.png"},
    {"black GROUP4 TIFF with an exact size", Build::Settings, tiff,
     "tiff_black=1 tiff_compress=2 tiff_dpi_h=300 tiff_dpi_v=200 size=640x480 keep_proportions=0",
     "/out/img1.tif",
     "Pixavo /photos/img1.jpg -monochrome -compression GROUP4 -sample 640x480! -density 300x200 "
     "/out/img1.tif"},
    {"compressed adjoined PostScript level 2", Build::Settings, ps,
     "ps_type=1 ps_compress_on=1 ps_compress=2 ps_adjoin=1", "/out/img1.ps",
     "Pixavo /photos/img1.jpg -compression RLE -density 150x150 -adjoin PS2:/out/img1.ps"},
    {"Y, U, V planes with the default density", Build::Settings, yuv, "density=0", "/out/img1.yuv",
     "Pixavo /photos/img1.jpg -interlace partition -density 72x72 /out/img1.yuv"},
    {"BMP black and white", Build::Settings, bmp, "bmp_type=0", "/out/img1.bmp",
     "Pixavo -monochrome /photos/img1.jpg -density 150x150 -colors 2 BMP:/out/img1.bmp"},
    {"BMP 256 colours", Build::Settings, bmp, "bmp_type=1", "/out/img1.bmp",
     "Pixavo /photos/img1.jpg -density 150x150 -colors 256 BMP:/out/img1.bmp"},
    {"BMP 16 million colours", Build::Settings, bmp, "bmp_type=2", "/out/img1.bmp",
     "Pixavo /photos/img1.jpg -density 150x150 BMP:/out/img1.bmp"},
    {"BMP type 3, outside the table: 256 colours", Build::Settings, bmp, "bmp_type=3",
     "/out/img1.bmp", "Pixavo /photos/img1.jpg -density 150x150 -colors 256 BMP:/out/img1.bmp"},
    {"BMP type -1, outside the table: 256 colours", Build::Settings, bmp, "bmp_type=-1",
     "/out/img1.bmp", "Pixavo /photos/img1.jpg -density 150x150 -colors 256 BMP:/out/img1.bmp"},
    {"BMP compression comes before the colour count", Build::Settings, bmp,
     "bmp_type=1 bmp_compress=1", "/out/img1.bmp",
     "Pixavo /photos/img1.jpg -compression RLE -density 150x150 -colors 256 BMP:/out/img1.bmp"},
    {"format outside the table: only size and density", Build::Settings, outside_the_table,
     "bmp_type=0 size=320x240", "/out/img1.x",
     "Pixavo /photos/img1.jpg -sample 320x240! -density 150x150 /out/img1.x"},

    // Output elements.
    {"BMP writer, black and white", Build::OutputElement, bmp, "bmp_type=0", "/out/img1.bmp",
     "BMP:/out/img1.bmp"},
    {"BMP writer, 256 colours", Build::OutputElement, bmp, "bmp_type=1", "/out/img1.bmp",
     "BMP:/out/img1.bmp"},
    {"BMP writer, 16 million colours", Build::OutputElement, bmp, "bmp_type=2", "/out/img1.bmp",
     "BMP:/out/img1.bmp"},
    {"BMP writer, type 3", Build::OutputElement, bmp, "bmp_type=3", "/out/img1.bmp",
     "BMP:/out/img1.bmp"},
    {"BMP writer, type -1", Build::OutputElement, bmp, "bmp_type=-1", "/out/img1.bmp",
     "BMP:/out/img1.bmp"},
    {"PostScript writer PS", Build::OutputElement, ps, "ps_type=0", "/out/a.ps", "PS:/out/a.ps"},
    {"PostScript writer PS2", Build::OutputElement, ps, "ps_type=1", "/out/a.ps", "PS2:/out/a.ps"},
    {"PostScript writer PS3", Build::OutputElement, ps, "ps_type=2", "/out/a.ps", "PS3:/out/a.ps"},
    {"PostScript writer EPI", Build::OutputElement, ps, "ps_type=3", "/out/a.ps", "EPI:/out/a.ps"},
    {"PostScript writer EPS", Build::OutputElement, ps, "ps_type=4", "/out/a.ps", "EPS:/out/a.ps"},
    {"PostScript writer EPT", Build::OutputElement, ps, "ps_type=5", "/out/a.ps", "EPT:/out/a.ps"},
    {"PostScript writer EPSI", Build::OutputElement, ps, "ps_type=6", "/out/a.ps",
     "EPSI:/out/a.ps"},
    {"PostScript writer EPSF", Build::OutputElement, ps, "ps_type=7", "/out/a.ps",
     "EPSF:/out/a.ps"},
    {"PostScript type 8, outside the table: PS2", Build::OutputElement, ps, "ps_type=8",
     "/out/a.ps", "PS2:/out/a.ps"},
    {"PostScript type -1, outside the table: PS2", Build::OutputElement, ps, "ps_type=-1",
     "/out/a.ps", "PS2:/out/a.ps"},
    {"other formats write to the path alone", Build::OutputElement, without_variants, "bmp_type=0",
     "/out/a.x", "/out/a.x"},

    // Format options.
    {"formats without options of their own: only size and density", Build::FormatOptions,
     without_own_options,
     "bmp_compress=1 png_progressive=1 ps_compress_on=1 ps_adjoin=1 pdf_adjoin=1 tiff_black=1 "
     "tiff_adjoin=1 size=320x240",
     "", "-sample 320x240! -density 150x150"},
    {"density 0 is 72 in the general row", Build::FormatOptions, general_density, "density=0", "",
     "-density 72x72"},
    {"PostScript passes density 0 as it is", Build::FormatOptions, ps, "density=0", "",
     "-density 0x0"},
    {"TIFF passes resolution 0 as it is", Build::FormatOptions, tiff, "tiff_dpi_h=0 tiff_dpi_v=0",
     "", "-compression NONE -density 0x0"},
    {"PDF resolution 0 is 72", Build::FormatOptions, pdf, "pdf_dpi=0", "",
     "-compression RLE -density 72x72"},
    {"PDF resolution below 0 is 72", Build::FormatOptions, pdf, "pdf_dpi=-5", "",
     "-compression RLE -density 72x72"},
    {"PDF resolution 1 stays", Build::FormatOptions, pdf, "pdf_dpi=1", "",
     "-compression RLE -density 1x1"},
    {"density is a signed decimal", Build::FormatOptions, gif, "density=-5", "", "-density -5x-5"},
    {"PDF resolution, whatever the density", Build::FormatOptions, pdf, "density=-5 pdf_dpi=96", "",
     "-compression RLE -density 96x96"},
    {"TIFF compression NONE", Build::FormatOptions, tiff, "tiff_compress=0", "",
     "-compression NONE -density 72x72"},
    {"TIFF compression FAX3", Build::FormatOptions, tiff, "tiff_compress=1", "",
     "-compression FAX3 -density 72x72"},
    {"TIFF compression GROUP4", Build::FormatOptions, tiff, "tiff_compress=2", "",
     "-compression GROUP4 -density 72x72"},
    {"TIFF compression JPEG", Build::FormatOptions, tiff, "tiff_compress=3", "",
     "-compression JPEG -density 72x72"},
    {"TIFF compression LZW", Build::FormatOptions, tiff, "tiff_compress=4", "",
     "-compression LZW -density 72x72"},
    {"TIFF compression RLE", Build::FormatOptions, tiff, "tiff_compress=5", "",
     "-compression RLE -density 72x72"},
    {"TIFF compression ZIP", Build::FormatOptions, tiff, "tiff_compress=6", "",
     "-compression ZIP -density 72x72"},
    {"TIFF black comes before the compression", Build::FormatOptions, tiff,
     "tiff_black=1 tiff_compress=1 tiff_adjoin=1", "",
     "-monochrome -compression FAX3 -density 72x72 -adjoin"},
    {"TIFF compression 7, outside the table: no pair", Build::FormatOptions, tiff,
     "tiff_compress=7", "", "-density 72x72"},
    {"TIFF compression -1, outside the table: no pair", Build::FormatOptions, tiff,
     "tiff_compress=-1", "", "-density 72x72"},
    {"TIFF black with compression 7", Build::FormatOptions, tiff, "tiff_compress=7 tiff_black=1",
     "", "-monochrome -density 72x72"},
    {"TIFF black with compression -1", Build::FormatOptions, tiff, "tiff_compress=-1 tiff_black=1",
     "", "-monochrome -density 72x72"},
    {"PostScript compression JPEG", Build::FormatOptions, ps, "ps_compress_on=1 ps_compress=0", "",
     "-compression JPEG -density 150x150"},
    {"PostScript compression LZW", Build::FormatOptions, ps, "ps_compress_on=1 ps_compress=1", "",
     "-compression LZW -density 150x150"},
    {"PostScript compression RLE", Build::FormatOptions, ps, "ps_compress_on=1 ps_compress=2", "",
     "-compression RLE -density 150x150"},
    {"PostScript compression ZIP", Build::FormatOptions, ps, "ps_compress_on=1 ps_compress=3", "",
     "-compression ZIP -density 150x150"},
    {"PostScript compression 4, outside the table: no pair", Build::FormatOptions, ps,
     "ps_compress_on=1 ps_compress=4", "", "-density 150x150"},
    {"PostScript compression -1, outside the table: no pair", Build::FormatOptions, ps,
     "ps_compress_on=1 ps_compress=-1", "", "-density 150x150"},
    {"PostScript compression off, JPEG chosen", Build::FormatOptions, ps, "ps_compress=0", "",
     "-density 150x150"},
    {"PostScript compression off, RLE chosen", Build::FormatOptions, ps, "ps_compress=2", "",
     "-density 150x150"},
    {"PDF adjoin: any value but 0", Build::FormatOptions, pdf, "pdf_adjoin=2", "",
     "-compression RLE -density 72x72 -adjoin"},
    {"PDF without adjoin, whatever the other formats say", Build::FormatOptions, pdf,
     "ps_adjoin=1 tiff_adjoin=1", "", "-compression RLE -density 72x72"},
    {"DCX carries no adjoin", Build::FormatOptions, dcx, "pdf_adjoin=1 ps_adjoin=1 tiff_adjoin=1",
     "", "-density 150x150"},
    {"PNG without progressive has no interlace", Build::FormatOptions, png, "png_quality=1", "",
     "-quality 1 -density 150x150"},
    {"exact size", Build::FormatOptions, jpeg, "size=800x600", "",
     "-sample 800x600! -density 150x150"},
    {"size keeping the proportions", Build::FormatOptions, jpeg, "size=800x600 keep_proportions=1",
     "", "-sample 800x600 -density 150x150"},
    {"size between the format's own options and the density", Build::FormatOptions, ps,
     "size=800x600 keep_proportions=1 ps_compress_on=1 ps_compress=3", "",
     "-compression ZIP -sample 800x600 -density 150x150"},
    {"exact size, only shrinking", Build::FormatOptions, jpeg, "size=800x600 only_shrink=1", "",
     "-sample 800x600!> -density 150x150"},
    {"proportional size, only shrinking", Build::FormatOptions, jpeg,
     "size=800x600 keep_proportions=1 only_shrink=1", "", "-sample 800x600> -density 150x150"},
    {"only shrinking: any value but 0", Build::FormatOptions, jpeg,
     "size=800x600 keep_proportions=1 only_shrink=-3", "", "-sample 800x600> -density 150x150"},
    {"only shrinking with each format's own options", Build::Settings, tiff,
     "size=640x480 only_shrink=1 tiff_black=1", "/out/img1.tif",
     "Pixavo /photos/img1.jpg -monochrome -compression NONE -sample 640x480!> -density 72x72 "
     "/out/img1.tif"},
    {"JPEG quality", Build::FormatOptions, jpeg, "jpeg_quality=85", "",
     "-quality 85 -density 150x150"},
    {"JPEG quality 1", Build::FormatOptions, jpeg, "jpeg_quality=1", "",
     "-quality 1 -density 150x150"},
    {"JPEG quality 100", Build::FormatOptions, jpeg, "jpeg_quality=100", "",
     "-quality 100 -density 150x150"},
    {"JPEG quality 0 is none: the library's own", Build::FormatOptions, jpeg, "jpeg_quality=0", "",
     "-density 150x150"},
    {"JPEG quality above 100 is none", Build::FormatOptions, jpeg, "jpeg_quality=101", "",
     "-density 150x150"},
    {"JPEG quality below 0 is none", Build::FormatOptions, jpeg, "jpeg_quality=-80", "",
     "-density 150x150"},
    {"JPEG quality before the size", Build::Settings, jpeg,
     "jpeg_quality=70 size=640x480 keep_proportions=1 only_shrink=1", "/out/img1.jpg",
     "Pixavo /photos/img1.jpg -quality 70 -sample 640x480> -density 150x150 /out/img1.jpg"},
    // WebP, AVIF and HEIC: a quality from 1 to 100 or none; a lossless WebP as a writer's setting.
    {"WebP, AVIF, HEIC without options", Build::FormatOptions, webp_avif_heic, "", "",
     "-density 150x150"},
    {"WebP quality", Build::FormatOptions, webp, "webp_quality=80", "",
     "-quality 80 -density 150x150"},
    {"WebP quality above 100 is none", Build::FormatOptions, webp, "webp_quality=101", "",
     "-density 150x150"},
    {"WebP lossless", Build::FormatOptions, webp, "webp_lossless=1", "",
     "-define webp:lossless=true -density 150x150"},
    {"WebP lossless with a quality, resized", Build::Settings, webp,
     "webp_quality=30 webp_lossless=1 size=640x480 keep_proportions=1", "/out/img1.webp",
     "Pixavo /photos/img1.jpg -quality 30 -define webp:lossless=true -sample 640x480 -density "
     "150x150 /out/img1.webp"},
    {"AVIF quality", Build::FormatOptions, avif, "avif_quality=40", "",
     "-quality 40 -density 150x150"},
    {"AVIF quality 0 is none", Build::FormatOptions, avif, "avif_quality=0", "",
     "-density 150x150"},
    {"HEIC quality", Build::FormatOptions, heic, "heic_quality=100", "",
     "-quality 100 -density 150x150"},
    {"HEIC quality below 0 is none", Build::FormatOptions, heic, "heic_quality=-5", "",
     "-density 150x150"},
    {"the other formats' qualities are not theirs", Build::FormatOptions, webp_avif_heic,
     "jpeg_quality=70 png_quality=90", "", "-density 150x150"},

    // Command-line conversions.
    {"command line: no writer prefix and no black-and-white handling", Build::CommandLine, bmp,
     "bmp_type=0 bmp_compress=1", "/out/a.bmp",
     "Pixavo /photos/img1.jpg -compression RLE -density 150x150 /out/a.bmp"},
    {"command line: only shrinking", Build::CommandLine, jpeg,
     "size=320x240 keep_proportions=1 only_shrink=1", "/out/a.jpg",
     "Pixavo /photos/img1.jpg -sample 320x240> -density 150x150 /out/a.jpg"},
    {"command line: JPEG quality and only shrinking", Build::CommandLine, jpeg,
     "jpeg_quality=60 size=320x240 keep_proportions=1 only_shrink=1", "/out/a.jpg",
     "Pixavo /photos/img1.jpg -quality 60 -sample 320x240> -density 150x150 /out/a.jpg"},
    {"command line: WebP quality and lossless", Build::CommandLine, webp,
     "webp_quality=90 webp_lossless=1", "/out/a.webp",
     "Pixavo /photos/img1.jpg -quality 90 -define webp:lossless=true -density 150x150 /out/a.webp"},
    {"command line: HEIC quality", Build::CommandLine, heic, "heic_quality=20", "/out/a.heic",
     "Pixavo /photos/img1.jpg -quality 20 -density 150x150 /out/a.heic"},
    {"command line: PostScript options without the variant's prefix", Build::CommandLine, ps,
     "ps_type=4 ps_compress_on=1 ps_compress=1 ps_adjoin=1 density=0", "/out/a.ps",
     "Pixavo /photos/img1.jpg -compression LZW -density 0x0 -adjoin /out/a.ps"},

    // Combined documents.
    {"three files give ten elements", Build::Combined, pdf, "pdf_dpi=300", "/out/all.pdf",
     "Pixavo JPEG:/photos/a.jpg JPEG:/photos/b.jpeg JPEG:/photos/c.jpe -compression RLE -density "
     "300x300 -adjoin /out/all.pdf",
     "/photos/a.jpg /photos/b.jpeg /photos/c.jpe"},
    {"document resolution 0 is 72", Build::Combined, pdf, "pdf_dpi=0", "/out/doc.pdf",
     "Pixavo JPEG:/photos/a.jpg -compression RLE -density 72x72 -adjoin /out/doc.pdf",
     "/photos/a.jpg"},
    {"document resolution below 0 is 72", Build::Combined, pdf, "pdf_dpi=-3", "/out/doc.pdf",
     "Pixavo JPEG:/photos/a.jpg -compression RLE -density 72x72 -adjoin /out/doc.pdf",
     "/photos/a.jpg"},
};

// Both loops use checks that don't stop the test, so one run reports every row and format that
// differs.
TEST(OptionVector, ElementsOfEachCase) {
    for (const Case& c : cases) {
        for (const int format : c.formats) {
            // Adds the row's label and the format number to a failure message; without it, a
            // mismatch in a row with several formats would not show which one it was.
            SCOPED_TRACE(std::string(c.label) + ", format " + std::to_string(format));
            EXPECT_EQ(built(c, format), elements(c.expected));
        }
    }
}

// Settings that change nothing: the vector of every format, settings-driven and from the command
// line, is the one without them.
TEST(OptionVector, OptionsThatDoNotApplyLeaveTheVectorAsItIs) {
    // Pairs two settings texts that must lead to equal lists. They should differ only in the
    // option under test, since any other difference would be blamed on it.
    struct Change {
        const char* label;
        std::vector<int> formats;
        std::string settings; // to the plain settings with a size
        // The baseline to compare with. It repeats the size when the changed text has one:
        // shrinking shows up only as a mark on the -sample value, so the row without a size needs
        // an empty text here.
        std::string unchanged;
    };
    // Stops at 11 and so leaves out WebP, AVIF and HEIC. One row sets the options of these three
    // and expects no effect, which would not hold for the formats themselves; they have rows of
    // their own further down.
    const std::vector<int> every_format{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const Change changes[] = {
        {"only shrinking without a size", every_format, "only_shrink=1", ""},
        {"only shrinking 0", every_format, "size=640x480 only_shrink=0", "size=640x480"},
        {"a JPEG quality for another format", all_but_jpeg, "size=640x480 jpeg_quality=85",
         "size=640x480"},
        {"JPEG quality 0", jpeg, "size=640x480 jpeg_quality=0", "size=640x480"},
        // The twelve older formats do exactly what they did before WebP, AVIF and HEIC.
        {"WebP, AVIF and HEIC options for the older formats", every_format,
         "size=640x480 webp_quality=80 webp_lossless=1 avif_quality=40 heic_quality=30",
         "size=640x480"},
        {"each of WebP, AVIF and HEIC leaves the others' options", webp,
         "size=640x480 avif_quality=40 heic_quality=30", "size=640x480"},
        {"each of WebP, AVIF and HEIC leaves the others' options", avif,
         "size=640x480 webp_quality=80 webp_lossless=1 heic_quality=30", "size=640x480"},
        {"each of WebP, AVIF and HEIC leaves the others' options", heic,
         "size=640x480 webp_quality=80 webp_lossless=1 avif_quality=40", "size=640x480"},
    };
    for (const Change& c : changes) {
        for (const int format : c.formats) {
            SCOPED_TRACE(std::string(c.label) + ", format " + std::to_string(format));
            const JobSettings changed = settings_with(c.settings);
            const JobSettings plain = settings_with(c.unchanged);
            // Compares two results of the same builder, so this shows that an option is ignored,
            // not that the list is right; the literal lists in the table above cover that. The
            // format is indexed directly and must lie inside the table.
            EXPECT_EQ(settings_vector(output_formats[format], changed, source, "/out/a"),
                      settings_vector(output_formats[format], plain, source, "/out/a"));
            // Repeated for the command line because it has a builder of its own, which could treat
            // an option differently.
            EXPECT_EQ(command_line_vector(output_formats[format], changed, source, "/out/a"),
                      command_line_vector(output_formats[format], plain, source, "/out/a"));
        }
    }
}

TEST(OptionVector, FormatOptionsAppendAfterWhatIsAlreadyThere) {
    JobSettings settings = plain_settings();
    // Starts with two elements, unlike the table rows, which pass an empty list and so could not
    // tell appending from replacing.
    OptionVector vector{"Pixavo", "/photos/img1.jpg"};
    // YUV has a fixed pair of its own, so the check covers both a format option and the general
    // density being added after the existing elements.
    build_format_options(output_formats[format::yuv], settings, vector);
    // The parentheses around the expected list are needed: the preprocessor doesn't treat braces
    // as grouping, so the commas inside would otherwise split it into extra macro arguments.
    EXPECT_EQ(vector, (OptionVector{"Pixavo", "/photos/img1.jpg", "-interlace", "partition",
                                    "-density", "150x150"}));
}

} // namespace
} // namespace pixavo
