#include "formats/option_loop.h"

#include "library/sample_size.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace pixavo {
namespace {

constexpr std::string_view bad_size_message = "Bad size argument";

enum class Option {
    Adjoin,
    Colorspace,
    Colors,
    Compress,
    Define,
    Density,
    Depth,
    Geom,
    Interlace,
    Monochrome,
    Negate,
    Quality,
    Rotate,
    Sample,
    Size,
};

constexpr std::size_t whole_word = std::string_view::npos;

struct OptionRow {
    std::string_view name;
    std::size_t compared; // characters compared; whole_word: the whole text
    bool any_case;
    bool command_line_only;
    Option option;
};

// Rows that share a first letter are tried in this order.
constexpr std::array<OptionRow, 15> option_rows{{
    {"adjoin", 2, false, false, Option::Adjoin},
    {"colorspace", 10, true, true, Option::Colorspace},
    {"colors", whole_word, true, false, Option::Colors},
    {"compress", 5, false, false, Option::Compress},
    {"define", whole_word, false, false, Option::Define},
    {"density", 3, false, false, Option::Density},
    {"depth", 5, false, false, Option::Depth},
    {"geom", 2, false, false, Option::Geom},
    {"interlace", 3, false, false, Option::Interlace},
    {"monochrome", 4, false, false, Option::Monochrome},
    {"negate", 3, false, false, Option::Negate},
    {"quality", 2, false, false, Option::Quality},
    {"rotate", 3, false, true, Option::Rotate},
    {"sample", 2, false, false, Option::Sample},
    {"size", 2, false, false, Option::Size},
}};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares the way strncmp does over at most `count` characters: a text that ends before `count`
// characters matches only a name that ends at the same place.
bool same_text(std::string_view name, std::string_view text, std::size_t count, bool any_case) {
    const std::string_view a = name.substr(0, count);
    const std::string_view b = text.substr(0, count);
    if (a.size() != b.size()) {
        return false;
    }
    return std::equal(a.begin(), a.end(), b.begin(), [any_case](char x, char y) {
        return any_case ? lower(x) == lower(y) : x == y;
    });
}

// The row that acts for the text after an option's sign, or nullptr when the option is unknown.
const OptionRow* find_row(std::string_view text, OptionTable table) {
    for (const OptionRow& row : option_rows) {
        if (row.name.front() != text.front()) {
            continue;
        }
        if (row.command_line_only && table != OptionTable::CommandLine) {
            continue;
        }
        if (same_text(row.name, text, row.compared, row.any_case)) {
            return &row;
        }
    }
    return nullptr;
}

template <typename Kind> struct NamedKind {
    std::string_view name;
    Kind kind;
};

// The kind named by `text` (any case), or `otherwise`.
template <typename Kind, std::size_t N>
Kind kind_named(const std::array<NamedKind<Kind>, N>& names, std::string_view text,
                Kind otherwise) {
    for (const auto& entry : names) {
        if (same_text(entry.name, text, whole_word, true)) {
            return entry.kind;
        }
    }
    return otherwise;
}

// The names the loop knows, whole and in any case; any other name leaves the default. These are
// not the library's option tables: its parser (ParseCommandOption) knows many more names, takes
// lists, blanks, "!" and "-" or "_" inside a name, and does not know "FAX3", the spelling the TIFF
// vectors use. So each name kept here is one the converter gives meaning to.
constexpr std::array<NamedKind<CompressionType>, 7> compression_names{{
    {"NONE", NoCompression},
    {"FAX3", FaxCompression},
    {"GROUP4", Group4Compression},
    {"JPEG", JPEGCompression},
    {"LZW", LZWCompression},
    {"RLE", RLECompression},
    {"ZIP", ZipCompression},
}};

constexpr std::array<NamedKind<InterlaceType>, 4> interlace_names{{
    {"None", NoInterlace},
    {"Line", LineInterlace},
    {"Plane", PlaneInterlace},
    {"Partition", PartitionInterlace},
}};

constexpr std::array<NamedKind<ColorspaceType>, 12> colorspace_names{{
    {"cmyk", CMYKColorspace},
    {"gray", GRAYColorspace},
    {"ohta", OHTAColorspace},
    {"rgb", RGBColorspace},
    {"srgb", sRGBColorspace},
    {"transparent", TransparentColorspace},
    {"xyz", XYZColorspace},
    {"ycbcr", YCbCrColorspace},
    {"ycc", YCCColorspace},
    {"yiq", YIQColorspace},
    {"ypbpr", YPbPrColorspace},
    {"yuv", YUVColorspace},
}};

// Leading blanks, an optional sign and at least one decimal digit; anything may follow.
bool reads_as_integer(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    static_cast<void>(std::strtol(start, &end, 10));
    return end != start;
}

long decimal_value(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

bool is_geometry(const std::string& text) {
    return IsGeometry(text.c_str()) != MagickFalse;
}

void clear_field(char*& field) {
    if (field != nullptr) {
        field = DestroyString(field);
    }
}

void set_field(char*& field, const std::string& text) {
    CloneString(&field, text.c_str());
}

// One walk over a vector.
class Walk {
public:
    Walk(const OptionVector& vector, OptionTable table, ImageInfo* info, JobLog& log)
        : vector_(vector), table_(table), info_(info), log_(log) {}

    OptionLoopResult run(magick::ImageList& images, const InputReader& read) {
        OptionLoopResult result;
        const std::size_t count = vector_.size();
        for (position_ = 1; position_ + 1 < count; ++position_) {
            const std::string& element = vector_[position_];
            last_examined_ = &element;
            if (element.size() < 2 || (element[0] != '-' && element[0] != '+')) {
                images.append(read(element));
                continue;
            }
            const OptionRow* row = find_row(std::string_view(element).substr(1), table_);
            // A failed check stops where the loop stands: at the argument it rejected.
            if (row != nullptr && !act(*row, element[0] == '-')) {
                result.position = position_;
                result.last_examined = *last_examined_;
                return result;
            }
        }
        // An option just before the output element may have taken it as its argument; the walk
        // still ends at the output element. A vector without an output element ends past its end.
        result.position = count < 2 ? count : std::min(position_, count - 1);
        if (last_examined_ != nullptr) {
            result.last_examined = *last_examined_;
        }
        result.ok = samples_give_pictures(images) || fail(bad_size_message);
        return result;
    }

private:
    // Takes the next element as the current option's argument; nullptr when there is none.
    const std::string* take_argument() {
        if (position_ + 1 >= vector_.size()) {
            return nullptr;
        }
        ++position_;
        return &vector_[position_];
    }

    bool fail(std::string_view message) {
        log_.line(message);
        log_.flush();
        return false;
    }

    // Applies one known option; false when its check failed.
    bool act(const OptionRow& row, bool minus) {
        switch (row.option) {
        case Option::Adjoin:
            info_->adjoin = MagickTrue;
            return true;
        case Option::Monochrome:
            info_->monochrome = MagickTrue;
            return true;
        case Option::Negate:
            return true;
        case Option::Colorspace:
            return !minus || colorspace();
        case Option::Colors:
        case Option::Depth:
            return !minus || integer_argument();
        case Option::Compress:
            info_->compression = NoCompression;
            return !minus || compression();
        case Option::Define:
            return define(minus);
        case Option::Density:
            clear_field(info_->density);
            return !minus || density();
        case Option::Geom:
            clear_field(info_->size);
            return !minus || size(false);
        case Option::Size:
            clear_field(info_->size);
            return !minus || size(true);
        case Option::Interlace:
            info_->interlace = NoInterlace;
            return !minus || interlace();
        case Option::Quality:
            return !minus || quality();
        case Option::Rotate:
            return !minus || geometry_argument() != nullptr;
        case Option::Sample:
            return !minus || sample();
        }
        return true;
    }

    bool colorspace() {
        const std::string* argument = take_argument();
        if (argument == nullptr) {
            return false;
        }
        last_examined_ = argument;
        info_->colorspace = kind_named(colorspace_names, *argument, UndefinedColorspace);
        return true;
    }

    // A writer's own setting, "<format>:<name>=<value>", kept in the image settings as the
    // library's command-line tools keep it; "+define" removes it.
    bool define(bool minus) {
        const std::string* argument = take_argument();
        if (argument == nullptr) {
            return false;
        }
        if (minus) {
            static_cast<void>(DefineImageOption(info_, argument->c_str()));
        } else {
            static_cast<void>(DeleteImageOption(info_, argument->c_str()));
        }
        return true;
    }

    bool integer_argument() {
        const std::string* argument = take_argument();
        return argument != nullptr && reads_as_integer(*argument);
    }

    bool compression() {
        const std::string* argument = take_argument();
        if (argument == nullptr) {
            return fail("Bad compress argument");
        }
        last_examined_ = argument;
        info_->compression = kind_named(compression_names, *argument, NoCompression);
        if (info_->compression == Group4Compression) {
            info_->monochrome = MagickTrue;
        }
        return true;
    }

    bool density() {
        const std::string* argument = geometry_argument();
        if (argument == nullptr) {
            return fail("Bad density argument");
        }
        set_field(info_->density, *argument);
        return true;
    }

    // A text that is no geometry fails silently; a geometry that names no picture size is a bad
    // size. Whether it gives each picture a size depends on the pictures, which are checked once
    // every input has been read.
    bool sample() {
        const std::string* argument = geometry_argument();
        if (argument == nullptr) {
            return false;
        }
        if (!names_a_picture_size(*argument)) {
            return fail(bad_size_message);
        }
        samples_.push_back(argument);
        return true;
    }

    // True when every "-sample" of the walk, in order, leaves every picture read at least 1 by 1.
    bool samples_give_pictures(const magick::ImageList& images) const {
        if (samples_.empty()) {
            return true;
        }
        for (const Image* image = images.first(); image != nullptr;
             image = GetNextImageInList(image)) {
            PictureSize size{image->columns, image->rows};
            for (const std::string* geometry : samples_) {
                const std::optional<PictureSize> sampled = sampled_size(*geometry, size);
                if (!sampled) {
                    return false;
                }
                size = *sampled;
            }
        }
        return true;
    }

    // "size" reports a bad argument, "geom" fails silently.
    bool size(bool report) {
        const std::string* argument = geometry_argument();
        if (argument == nullptr) {
            return report ? fail(bad_size_message) : false;
        }
        set_field(info_->size, *argument);
        return true;
    }

    bool interlace() {
        info_->interlace = UndefinedInterlace;
        const std::string* argument = take_argument();
        if (argument == nullptr) {
            return false;
        }
        last_examined_ = argument;
        info_->interlace = kind_named(interlace_names, *argument, UndefinedInterlace);
        return true;
    }

    bool quality() {
        const std::string* argument = geometry_argument();
        if (argument == nullptr) {
            return false;
        }
        if (table_ == OptionTable::SettingsDriven) {
            info_->quality = static_cast<std::size_t>(std::max(0L, decimal_value(*argument)));
        }
        return true;
    }

    // The argument when it exists and is a geometry; nullptr otherwise.
    const std::string* geometry_argument() {
        const std::string* argument = take_argument();
        return argument != nullptr && is_geometry(*argument) ? argument : nullptr;
    }

    const OptionVector& vector_;
    OptionTable table_;
    ImageInfo* info_;
    JobLog& log_;
    std::size_t position_ = 1;
    const std::string* last_examined_ = nullptr;
    std::vector<const std::string*> samples_; // the sizes of the "-sample" options passed
};

} // namespace

OptionLoopResult run_option_loop(const OptionVector& vector, OptionTable table, ImageInfo* info,
                                 magick::ImageList& images, JobLog& log, const InputReader& read) {
    return Walk(vector, table, info, log).run(images, read);
}

} // namespace pixavo
