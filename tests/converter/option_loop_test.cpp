/*
 * Drives run_option_loop over element vectors and checks its result, the image settings it
 * changes, the inputs it reads and the text it logs. A LoopRun holds the state for a walk: real
 * image settings at known starting values, an open job log, the images read and a list of elements
 * handed to the reader. Most tests wrap a few elements with walk_of, run them, and compare a
 * Settings snapshot with a default Settings altered by hand, so an unexpected change to another
 * setting fails too. Tests that need real pictures write them into the run's folder and pass
 * read_file_element instead of the recording reader. The log is closed last, because a run needs
 * it open.
 */
#include "formats/option_loop.h"

#include "sample_images.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pixavo {
namespace {

using testing::TempDir;

// Closes each vector built by walk_of. The loop must stop here without reading it: if it were
// taken for an input, it would turn up in LoopRun::inputs and the comparison there would fail.
const std::string output = "/out/a.bmp";

// The image settings the loop may change. The starting values differ from every value an option
// can set, so that each change shows.
struct Settings {
    // A field added to this struct must also be set in LoopRun's constructor, returned in the same
    // place by settings() and printed by PrintTo. settings() fills the struct by position, so the
    // order of the fields matters.
    bool adjoin = false;
    // Undefined rather than none, because "+compress" and unknown names store NoCompression.
    // Starting from none would hide whether the loop stored anything.
    CompressionType compression = UndefinedCompression;
    InterlaceType interlace = LineInterlace;
    std::size_t quality = 0;
    bool monochrome = false;
    // An argument of "Lab" is expected to give UndefinedColorspace. Starting from Lab means that a
    // loop which ignored the name, or accepted it, would leave Lab here and fail the test.
    ColorspaceType colorspace = LabColorspace;
    // Holds text at the start so that "+density", which leaves the field null, shows as an empty
    // optional. The constructor dereferences this and size, so both defaults must hold a value.
    std::optional<std::string> density = "300x300";
    std::optional<std::string> size = "10x10";

    // Compares all fields, which lets one EXPECT_EQ check both the setting that should change and
    // those that should not.
    bool operator==(const Settings&) const = default;
};

// GoogleTest finds this overload through the namespace of Settings and calls it when a comparison
// fails. It must stay in that namespace, or the failure message falls back to raw bytes. A cleared
// text prints as "(none)".
void PrintTo(const Settings& s, std::ostream* out) {
    *out << "{adjoin " << s.adjoin << ", compression " << s.compression << ", interlace "
         << s.interlace << ", quality " << s.quality << ", monochrome " << s.monochrome
         << ", colorspace " << s.colorspace << ", density " << s.density.value_or("(none)")
         << ", size " << s.size.value_or("(none)") << "}";
}

// Keeps a null field apart from an empty string: null gives no value, "" gives a value of length
// zero. The text is copied, so a snapshot stays valid after the loop replaces or frees the field.
std::optional<std::string> text_of(const char* field) {
    return field != nullptr ? std::optional<std::string>(field) : std::nullopt;
}

// One run of the loop over real image settings, with a job log in a fresh folder.
class LoopRun {
public:
    // info_ has its own initializer and is therefore ready before this body runs. Copying the
    // values from a default Settings ties the starting state to the same defaults that the tests
    // build their expected values from.
    LoopRun() : log_(JobLog::open_append(dir_ / "job.log")) {
        const Settings start;
        info_->adjoin = start.adjoin ? MagickTrue : MagickFalse;
        info_->compression = start.compression;
        info_->interlace = start.interlace;
        info_->quality = start.quality;
        info_->monochrome = start.monochrome ? MagickTrue : MagickFalse;
        info_->colorspace = start.colorspace;
        // CloneString gives the image settings their own copy of the text, so nothing points into
        // the local start object once the constructor returns.
        CloneString(&info_->density, start.density->c_str());
        CloneString(&info_->size, start.size->c_str());
    }

    // Walks `vector`; every input element is recorded and gives no image.
    OptionLoopResult run(const OptionVector& vector, OptionTable table) {
        // The recorder appends to inputs and does not clear it, so two runs on one LoopRun add up.
        // The empty list it returns keeps images unchanged, which lets made-up paths such as
        // "/photos/b.jpg" stand for inputs.
        return run(vector, table, [this](const std::string& element) {
            inputs.push_back(element);
            return magick::ImageList();
        });
    }

    OptionLoopResult run(const OptionVector& vector, OptionTable table, const InputReader& reader) {
        // Settings, images and log are passed on as they are, so a second run continues from the
        // state the first one left. log_ must still hold a log: call this before
        // closed_log_file(), not after it.
        return run_option_loop(vector, table, info_.get(), images, *log_, reader);
    }

    // Takes a snapshot by value, in the field order of Settings. Later runs do not alter a
    // snapshot already taken.
    Settings settings() const {
        return {info_->adjoin != MagickFalse,
                info_->compression,
                info_->interlace,
                info_->quality,
                info_->monochrome != MagickFalse,
                info_->colorspace,
                text_of(info_->density),
                text_of(info_->size)};
    }

    // What the log file holds now, before the log is closed.
    std::string log_file() const { return testing::read_file(dir_ / "job.log"); }
    // What the log file holds once the log is closed.
    std::string closed_log_file() {
        // Destroying the log brings out anything it writes or flushes on closing, so an empty
        // result proves that nothing was pending either. A second call is harmless, since
        // resetting an empty optional does nothing.
        log_.reset();
        return log_file();
    }

    const TempDir& dir() const { return dir_; }

    // A writer's setting given by "-define", or none.
    std::optional<std::string> defined(const char* name) const {
        // GetImageOption returns null for a name that is not set, which text_of turns into an
        // empty optional.
        return text_of(GetImageOption(info_.get(), name));
    }

    magick::ImageList images;
    std::vector<std::string> inputs;

private:
    // Must stay declared before log_, which is opened inside this folder during construction.
    // Members are destroyed in reverse order, so the log is also closed before the folder object
    // goes.
    TempDir dir_;
    std::optional<JobLog> log_;
    magick::ImageInfoPtr info_ = magick::make_image_info();
};

// Puts the elements between the program name and the output element.
OptionVector walk_of(const OptionVector& middle) {
    OptionVector vector{program_element};
    vector.insert(vector.end(), middle.begin(), middle.end());
    vector.push_back(output);
    return vector;
}

// One spelling, the table it is looked up in and what it should do. An argument that the option
// takes is absent from inputs; one that the loop leaves alone is read as an input and must be
// listed there.
struct SpellingCase {
    OptionVector middle;
    OptionTable table;
    // A plain function pointer, so the lambdas in the table must not capture anything. It edits a
    // default Settings, and whatever it leaves untouched is expected to keep its starting value.
    void (*change)(Settings&);
    std::vector<std::string> inputs; // elements read as inputs
};

void no_change(Settings&) {}

constexpr OptionTable settings_table = OptionTable::SettingsDriven;
constexpr OptionTable command_line = OptionTable::CommandLine;

// Where an option is unknown or too short, the word itself is dropped without an error and the
// next element is judged on its own. So "-de" "96" lists "96" as an input, while "-den" "96" takes
// it as the density.
TEST(OptionLoopOptions, SpellingsAndTheirEffects) {
    const std::vector<SpellingCase> cases = {
        // Compared over two characters, either sign.
        {{"-adjoin"}, settings_table, [](Settings& s) { s.adjoin = true; }, {}},
        {{"-adj"}, settings_table, [](Settings& s) { s.adjoin = true; }, {}},
        {{"-ad"}, settings_table, [](Settings& s) { s.adjoin = true; }, {}},
        {{"+adjoin"}, settings_table, [](Settings& s) { s.adjoin = true; }, {}},
        {{"-a"}, settings_table, no_change, {}},
        {{"-Adjoin"}, settings_table, no_change, {}},
        // "colors": the whole word in any case, but the letter after the sign picks the rows.
        {{"-colors", "12"}, settings_table, no_change, {}},
        {{"-cOLORS", "12"}, settings_table, no_change, {}},
        {{"-colorsx", "12"}, settings_table, no_change, {"12"}},
        {{"-Colors", "12"}, settings_table, no_change, {"12"}},
        {{"+colors", "12"}, settings_table, no_change, {"12"}},
        // "compress": five characters; either sign sets none, only "-" takes a name.
        {{"-compression", "JPEG"},
         settings_table,
         [](Settings& s) { s.compression = JPEGCompression; },
         {}},
        {{"-compr", "jpeg"},
         settings_table,
         [](Settings& s) { s.compression = JPEGCompression; },
         {}},
        {{"-compression", "GROUP4"},
         settings_table,
         [](Settings& s) {
             // GROUP4 changes two settings at once: the compression and the monochrome flag.
             s.compression = Group4Compression;
             s.monochrome = true;
         },
         {}},
        {{"-compression", "Packbits"},
         settings_table,
         [](Settings& s) { s.compression = NoCompression; },
         {}},
        {{"+compression", "JPEG"},
         settings_table,
         [](Settings& s) { s.compression = NoCompression; },
         {"JPEG"}},
        {{"-comp", "RLE"}, settings_table, no_change, {"RLE"}},
        // "density": three characters; "+" clears and takes no argument.
        {{"-density", "200x100"}, settings_table, [](Settings& s) { s.density = "200x100"; }, {}},
        {{"-den", "96"}, settings_table, [](Settings& s) { s.density = "96"; }, {}},
        {{"+density", "150x150"},
         settings_table,
         [](Settings& s) { s.density.reset(); },
         {"150x150"}},
        {{"-de", "96"}, settings_table, no_change, {"96"}},
        {{"-depth", "8"}, settings_table, no_change, {}},
        {{"-dep", "8"}, settings_table, no_change, {"8"}},
        // "geom" and "size" share the size text.
        {{"-geometry", "640x480"}, settings_table, [](Settings& s) { s.size = "640x480"; }, {}},
        {{"+geometry", "640x480"},
         settings_table,
         [](Settings& s) { s.size.reset(); },
         {"640x480"}},
        {{"-size", "640x480!"}, settings_table, [](Settings& s) { s.size = "640x480!"; }, {}},
        {{"+size", "640x480"}, settings_table, [](Settings& s) { s.size.reset(); }, {"640x480"}},
        // "interlace": "+" sets none; "-" takes a name in any case, others leave it undefined.
        {{"-interlace", "Plane"},
         settings_table,
         [](Settings& s) { s.interlace = PlaneInterlace; },
         {}},
        {{"-int", "partition"},
         settings_table,
         [](Settings& s) { s.interlace = PartitionInterlace; },
         {}},
        {{"-interlace", "LINE"},
         settings_table,
         [](Settings& s) { s.interlace = LineInterlace; },
         {}},
        {{"-interlace", "None"},
         settings_table,
         [](Settings& s) { s.interlace = NoInterlace; },
         {}},
        {{"-interlace", "Zigzag"},
         settings_table,
         [](Settings& s) { s.interlace = UndefinedInterlace; },
         {}},
        // The library's parser knows these interlace names; the loop leaves them undefined.
        {{"-interlace", "JPEG"},
         settings_table,
         [](Settings& s) { s.interlace = UndefinedInterlace; },
         {}},
        {{"+interlace", "Plane"},
         settings_table,
         [](Settings& s) { s.interlace = NoInterlace; },
         {"Plane"}},
        // Options without an argument.
        {{"-monochrome"}, settings_table, [](Settings& s) { s.monochrome = true; }, {}},
        {{"+mono"}, settings_table, [](Settings& s) { s.monochrome = true; }, {}},
        {{"-mon"}, settings_table, no_change, {}},
        {{"-negate"}, settings_table, no_change, {}},
        // "quality" is kept only by the settings-driven table.
        {{"-quality", "75"}, settings_table, [](Settings& s) { s.quality = 75; }, {}},
        {{"-qu", "80"}, settings_table, [](Settings& s) { s.quality = 80; }, {}},
        {{"-quality", "75"}, command_line, no_change, {}},
        {{"+quality", "75"}, settings_table, no_change, {"75"}},
        // "colorspace" and "rotate" are known only to the command-line table.
        {{"-colorspace", "RGB"}, settings_table, no_change, {"RGB"}},
        {{"-colorspace", "RGB"},
         command_line,
         [](Settings& s) { s.colorspace = RGBColorspace; },
         {}},
        {{"-cOLORSPACE", "gray"},
         command_line,
         [](Settings& s) { s.colorspace = GRAYColorspace; },
         {}},
        {{"-colorspace", "Lab"},
         command_line,
         [](Settings& s) { s.colorspace = UndefinedColorspace; },
         {}},
        {{"+colorspace", "gray"}, command_line, no_change, {"gray"}},
        {{"-rotate", "90"}, settings_table, no_change, {"90"}},
        {{"-rotate", "90"}, command_line, no_change, {}},
        {{"-sample", "800x600"}, settings_table, no_change, {}},
        // Unknown options and elements too short to be options.
        {{"-x", "/photos/b.jpg"}, settings_table, no_change, {"/photos/b.jpg"}},
        {{"-", "+"}, settings_table, no_change, {"-", "+"}},
    };
    for (const SpellingCase& c : cases) {
        // Joins the elements and the table name into a trace, for example "-quality 75 (command
        // line)". The table is needed to tell cases apart, since some spellings occur once for
        // each table.
        std::string label;
        for (const std::string& element : c.middle) {
            label += element + " ";
        }
        label += c.table == command_line ? "(command line)" : "(settings)";
        SCOPED_TRACE(label);

        // A new run for each case, so that settings, inputs and log text from one spelling cannot
        // reach the next.
        LoopRun run;
        const OptionVector vector = walk_of(c.middle);
        const OptionLoopResult result = run.run(vector, c.table);
        Settings expected;
        c.change(expected);
        EXPECT_TRUE(result.ok);
        // The position is the index of the output element. {"-a"} gives a vector of three and
        // position 2; {"-colors", "12"} gives a vector of four and position 3.
        EXPECT_EQ(result.position, vector.size() - 1);
        EXPECT_EQ(run.settings(), expected);
        EXPECT_EQ(run.inputs, c.inputs);
        // Unknown options and unknown names are not errors here, so nothing may be logged. This
        // closes the log and therefore comes last.
        EXPECT_EQ(run.closed_log_file(), "");
    }
}

// An unrecognised name is not a failure: the loop goes on and stores NoCompression. Names must
// match as a whole apart from case, so "ZIP" is found while "ZIPS" and " lzw" are not.
TEST(OptionLoopOptions, CompressionNames) {
    const std::vector<std::pair<std::string, CompressionType>> names = {
        {"NONE", NoCompression},
        {"fax3", FaxCompression},
        {"Jpeg", JPEGCompression},
        {"LZW", LZWCompression},
        {"rle", RLECompression},
        {"ZIP", ZipCompression},
        {"ZIPS", NoCompression},
        // Names and spellings the library's own parser would take, which leave none here.
        {"BZip", NoCompression},
        {"Fax", NoCompression},
        {"zip,lzw", NoCompression},
        {" lzw", NoCompression},
        {"L-Z-W", NoCompression},
        {"!lzw", NoCompression},
    };
    for (const auto& [name, kind] : names) {
        LoopRun run;
        EXPECT_TRUE(run.run(walk_of({"-compress", name}), settings_table).ok) << name;
        EXPECT_EQ(run.settings().compression, kind) << name;
        // None of these names may switch monochrome on, not even fax3. In this suite that side
        // effect belongs to GROUP4.
        EXPECT_FALSE(run.settings().monochrome) << name;
    }
}

// A name outside the accepted set stores UndefinedColorspace and the walk still succeeds. The
// command-line table is used because the settings-driven one does not know "-colorspace" and would
// read the name as an input.
TEST(OptionLoopOptions, ColorspaceNames) {
    const std::vector<std::pair<std::string, ColorspaceType>> names = {
        {"CMYK", CMYKColorspace},      {"gray", GRAYColorspace},
        {"Ohta", OHTAColorspace},      {"rgb", RGBColorspace},
        {"sRGB", sRGBColorspace},      {"Transparent", TransparentColorspace},
        {"XYZ", XYZColorspace},        {"YCbCr", YCbCrColorspace},
        {"ycc", YCCColorspace},        {"YIQ", YIQColorspace},
        {"YPbPr", YPbPrColorspace},    {"yuv", YUVColorspace},
        {"rgba", UndefinedColorspace}, {"Lab", UndefinedColorspace},
        {"HSL", UndefinedColorspace},  {"s-RGB", UndefinedColorspace},
    };
    for (const auto& [name, kind] : names) {
        LoopRun run;
        EXPECT_TRUE(run.run(walk_of({"-colorspace", name}), command_line).ok) << name;
        EXPECT_EQ(run.settings().colorspace, kind) << name;
    }
}

// Traces one vector through several changes: size goes from 10x10 to 100x100, is cleared, then
// becomes 20x20. Compression goes to Group 4 and then to none, but "+compress" does not undo the
// monochrome flag that GROUP4 set.
TEST(OptionLoopOptions, LaterOptionsOverrideEarlierOnes) {
    LoopRun run;
    const OptionLoopResult result =
        run.run(walk_of({"-size", "100x100", "+size", "-density", "50", "-size", "20x20",
                         "-compress", "GROUP4", "+compress"}),
                settings_table);
    EXPECT_TRUE(result.ok);
    Settings expected;
    expected.size = "20x20";
    expected.density = "50";
    expected.compression = NoCompression;
    expected.monochrome = true; // left on by GROUP4
    EXPECT_EQ(run.settings(), expected);
    // Each bare element in the vector follows an option that takes an argument, so none may reach
    // the reader.
    EXPECT_TRUE(run.inputs.empty());
}

struct FailureCase {
    // Needs exactly two elements: the trace reads both by index, and the expected position counts
    // on them.
    OptionVector option; // the option and its argument
    OptionTable table;
    std::string log;
};

// A failed check may or may not leave a message, and the table fixes which. "-sample" with "big"
// fails silently, while "0x0" fails with a size message. The value of 300 nines checks that a
// number too large to represent is refused instead of wrapping to something usable.
TEST(OptionLoopFailures, FailedChecksEndTheLoop) {
    const std::vector<FailureCase> cases = {
        {{"-size", "big"}, settings_table, "Bad size argument\r\n"},
        {{"-si", ""}, command_line, "Bad size argument\r\n"},
        {{"-density", "dense"}, settings_table, "Bad density argument\r\n"},
        {{"-density", "12abc"}, command_line, "Bad density argument\r\n"},
        {{"-sample", "big"}, settings_table, ""},
        {{"-sample", "0x0"}, settings_table, "Bad size argument\r\n"},
        {{"-sample", "0x100!"}, command_line, "Bad size argument\r\n"},
        {{"-sample", std::string(300, '9') + "x100"}, settings_table, "Bad size argument\r\n"},
        {{"-geometry", "big"}, settings_table, ""},
        {{"-colors", "many"}, settings_table, ""},
        {{"-colors", ""}, settings_table, ""},
        {{"-depth", "deep"}, settings_table, ""},
        {{"-quality", "high"}, settings_table, ""},
        {{"-quality", "high"}, command_line, ""},
        {{"-rotate", "ninety"}, command_line, ""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.option[0] + " '" + c.option[1] + "'");
        LoopRun run;
        // An input on each side of the option shows where the walk stops: the one before must have
        // been read, the one after must not.
        OptionVector middle{"/photos/before.jpg"};
        middle.insert(middle.end(), c.option.begin(), c.option.end());
        middle.push_back("/photos/after.jpg");
        const OptionLoopResult result = run.run(walk_of(middle), c.table);
        EXPECT_FALSE(result.ok);
        // Indexes here are 0 for the program name, 1 for before.jpg, 2 for the option, 3 for its
        // argument, 4 for after.jpg and 5 for the output. The position names the argument, while
        // last_examined still holds the option.
        EXPECT_EQ(result.position, 3u); // the argument that failed
        EXPECT_EQ(result.last_examined, c.option[0]);
        EXPECT_EQ(run.inputs, std::vector<std::string>{"/photos/before.jpg"});
        // Reads the file while the log is still open, and the next line reads it again after
        // closing. Equal texts mean that the message was already on disk and that closing added
        // nothing.
        EXPECT_EQ(run.log_file(), c.log); // flushed at once
        EXPECT_EQ(run.closed_log_file(), c.log);
    }
}

// A value passes if a number can be read from its start: leading spaces, one sign and leading
// zeros are accepted, and trailing text is ignored, so "12abc" passes. "- 8" fails because no
// digit follows the sign directly. The density check is stricter and refuses "12abc".
TEST(OptionLoopFailures, IntegerChecksAcceptWhatADecimalReadAccepts) {
    for (const std::string value : {"8", " 8", "-3", "+16", "12abc", "007"}) {
        for (const std::string option : {"-colors", "-depth"}) {
            LoopRun run;
            EXPECT_TRUE(run.run(walk_of({option, value}), settings_table).ok)
                << option << " '" << value << "'";
        }
    }
    for (const std::string value : {"x8", "+", "- 8", "abc"}) {
        for (const std::string option : {"-colors", "-depth"}) {
            LoopRun run;
            EXPECT_FALSE(run.run(walk_of({option, value}), settings_table).ok)
                << option << " '" << value << "'";
            EXPECT_EQ(run.closed_log_file(), "");
        }
    }
}

// Both walks share one LoopRun and so one open log. The second message must follow the first
// instead of replacing it, and a failed walk must leave the log usable for the next.
TEST(OptionLoopFailures, MessagesAppendToWhatTheLogHolds) {
    LoopRun run;
    EXPECT_FALSE(run.run(walk_of({"-size", "big"}), settings_table).ok);
    EXPECT_FALSE(run.run(walk_of({"-density", "dense"}), settings_table).ok);
    EXPECT_EQ(run.closed_log_file(), "Bad size argument\r\nBad density argument\r\n");
}

// An option in the last place but one takes the output element as its argument. The position is 3
// whether the check passes or fails, so a caller has to look at ok to tell the two apart.
// last_examined differs by option: "-size" leaves its own name there, "-compression" leaves its
// argument.
TEST(OptionLoopOutputElement, OptionBeforeItTakesItAsArgument) {
    struct Case {
        OptionVector vector;
        bool ok;
        std::string last_examined;
        std::string log;
    };
    const std::vector<Case> cases = {
        {{"Pixavo", "/photos/a.jpg", "-size", "/out/a.bmp"},
         false,
         "-size",
         "Bad size argument\r\n"},
        {{"Pixavo", "/photos/a.jpg", "-sample", "/out/a.bmp"}, false, "-sample", ""},
        {{"Pixavo", "/photos/a.jpg", "-size", "640x480"}, true, "-size", ""},
        {{"Pixavo", "/photos/a.jpg", "-compression", "/out/a.tif"}, true, "/out/a.tif", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vector[2] + " " + c.vector[3]);
        LoopRun run;
        const OptionLoopResult result = run.run(c.vector, settings_table);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.position, 3u);
        EXPECT_EQ(result.last_examined, c.last_examined);
        EXPECT_EQ(run.inputs, std::vector<std::string>{"/photos/a.jpg"});
        EXPECT_EQ(run.closed_log_file(), c.log);
    }

    LoopRun run;
    // The walk that passes also stores the value: the size really is taken from the element in the
    // output's place.
    run.run({"Pixavo", "/photos/a.jpg", "-size", "640x480"}, settings_table);
    EXPECT_EQ(run.settings().size, "640x480");
}

// last_examined depends on the kind of option. Options with a checked value, such as "-density",
// leave the option itself; those that take a name, such as "-interlace" or "-compress", leave the
// name. It is empty when nothing lies between the program name and the output.
TEST(OptionLoopPosition, EndsAtTheOutputElement) {
    struct Case {
        OptionVector vector;
        std::size_t position;
        std::string last_examined;
    };
    // The position is not always a valid index. With the program name alone it is 1, one past the
    // end, and with an empty vector it is 0, so callers must compare it with the size before using
    // it.
    const std::vector<Case> cases = {
        {{"Pixavo", "/photos/a.jpg", "-density", "72x72", "/out/a.gif"}, 4, "-density"},
        {{"Pixavo", "-monochrome", "/photos/a.jpg", "/out/a.gif"}, 3, "/photos/a.jpg"},
        {{"Pixavo", "/photos/a.jpg", "-interlace", "Plane", "/out/a.png"}, 4, "Plane"},
        {{"Pixavo", "/photos/a.jpg", "-compress", "RLE", "/out/a.bmp"}, 4, "RLE"},
        {{"Pixavo", "/photos/a.jpg", "+compress", "/out/a.bmp"}, 3, "+compress"},
        {{"Pixavo", "/photos/a.jpg", "-colorspace", "gray", "/out/a.bmp"}, 4, "gray"},
        {{"Pixavo", "/photos/a.jpg", "-adjoin", "/out/a.pdf"}, 3, "-adjoin"},
        {{"Pixavo", "/out/a.gif"}, 1, ""},
        {{"Pixavo"}, 1, ""},
        {{}, 0, ""},
    };
    for (const Case& c : cases) {
        // The size test keeps the index in range. On an empty vector, size() - 2 would wrap round
        // to a huge unsigned number.
        SCOPED_TRACE(c.vector.size() > 2 ? c.vector[c.vector.size() - 2] : "short vector");
        LoopRun run;
        const OptionLoopResult result = run.run(c.vector, command_line);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.position, c.position);
        EXPECT_EQ(result.last_examined, c.last_examined);
    }
}

// Joins the two halves: settings_vector builds the elements from job settings and the loop turns
// them back into image settings. A change to the spelling of an option on either side shows up
// here.
TEST(OptionLoopPosition, WalksASettingsVector) {
    JobSettings settings;
    settings.bmp_type = 0;
    settings.bmp_compress = true;
    settings.density = 150;
    settings.size.clear();
    const OptionVector vector =
        settings_vector(output_formats[0], settings, "/photos/img1.jpg", "/out/img1.bmp");

    LoopRun run;
    const OptionLoopResult result = run.run(vector, settings_table);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.position, vector.size() - 1);
    EXPECT_EQ(vector[result.position], "BMP:/out/img1.bmp");
    EXPECT_EQ(result.last_examined, "-colors");
    EXPECT_EQ(run.inputs, std::vector<std::string>{"/photos/img1.jpg"});
    // The density of 150 comes back as "150x150". The size was cleared in the job settings, so the
    // image settings must keep their starting "10x10".
    Settings expected;
    expected.monochrome = true;
    expected.compression = RLECompression;
    expected.density = "150x150";
    EXPECT_EQ(run.settings(), expected);
}

// Reads an element the way the combined document does: as its own file.
magick::ImageList read_file_element(const std::string& element) {
    // Each element gets image settings of its own, so setting the file name here leaves the loop's
    // settings alone.
    const auto info = magick::make_image_info();
    const auto exception = magick::make_exception();
    magick::set_text(info->filename, element);
    SetImageInfo(info.get(), 1, exception.get());
    // ReadImage returns null when a file is missing or cannot be decoded, which gives an empty
    // list. The details stay in the local exception object, so the loop sees only that no image
    // came back.
    return magick::ImageList(ReadImage(info.get(), exception.get()));
}

// Starts with one picture already in the list and walks five inputs, two of which cannot be read.
// The pictures have different widths, so that each can be recognised by its width alone.
TEST(OptionLoopInputs, ImagesAreLinkedInOrderAfterThoseAlreadyRead) {
    LoopRun run;
    const TempDir& dir = run.dir();
    ASSERT_TRUE(testing::make_jpeg(dir / "first.jpg", 40, 30, 1));
    ASSERT_TRUE(testing::make_jpeg(dir / "a.jpg", 64, 48, 2));
    ASSERT_TRUE(testing::make_jpeg(dir / "b.jpg", 32, 16, 3));
    ASSERT_TRUE(testing::make_jpeg(dir / "c.jpeg", 20, 10, 4));
    testing::write_file(dir / "broken.jpg", "not a picture");

    // Must happen before the run: the loop is expected to append to this list, not to start a new
    // one.
    run.images = read_file_element((dir / "first.jpg").string());
    ASSERT_EQ(run.images.size(), 1u);

    const OptionVector vector = combined_vector(
        {(dir / "a.jpg").string(), (dir / "missing.jpg").string(), (dir / "broken.jpg").string(),
         (dir / "b.jpg").string(), (dir / "c.jpeg").string()},
        100, (dir / "all.pdf").string());
    const OptionLoopResult result = run.run(vector, settings_table, read_file_element);

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.position, vector.size() - 1);
    EXPECT_EQ(result.last_examined, "-adjoin");
    EXPECT_EQ(run.closed_log_file(), ""); // unreadable inputs are passed over silently

    // 40 is first.jpg, then come a.jpg, b.jpg and c.jpeg. The missing and the broken file leave no
    // gap between 64 and 32.
    const std::vector<std::size_t> widths = {40, 64, 32, 20};
    ASSERT_EQ(run.images.size(), widths.size());
    const Image* previous = nullptr;
    const Image* image = run.images.first();
    for (const std::size_t width : widths) {
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->columns, width);
        // Checks the backward link as well as the order. The first picture must have no
        // predecessor, and each later one must point to the picture just visited.
        EXPECT_EQ(image->previous, previous);
        previous = image;
        image = image->next;
    }
    // After four steps the chain must end, so no extra picture hangs on behind the counted ones.
    EXPECT_EQ(image, nullptr);

    const Settings settings = run.settings();
    EXPECT_EQ(settings.compression, RLECompression);
    EXPECT_EQ(settings.density, "100x100");
    EXPECT_TRUE(settings.adjoin);
}

TEST(OptionLoopInputs, InputsAfterAFailedCheckAreNotRead) {
    LoopRun run;
    const TempDir& dir = run.dir();
    ASSERT_TRUE(testing::make_jpeg(dir / "a.jpg"));
    ASSERT_TRUE(testing::make_jpeg(dir / "b.jpg"));
    // "huge" fails at index 3, so b.jpg at index 4 must stay unread although it exists and is a
    // valid picture. Only a.jpg is left in the list.
    const OptionVector vector = {"Pixavo", (dir / "a.jpg").string(), "-size",
                                 "huge",   (dir / "b.jpg").string(), "/out/a.bmp"};
    const OptionLoopResult result = run.run(vector, settings_table, read_file_element);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(run.images.size(), 1u);
    EXPECT_EQ(run.closed_log_file(), "Bad size argument\r\n");
}

// Whether a "-sample" size leaves a picture depends on the picture: every picture read, before
// the option or after it, must keep at least 1 by 1.
TEST(OptionLoopInputs, SampleSizeMustLeaveEveryPictureAtLeastOnePixel) {
    struct Case {
        const char* label;
        std::string size;
        std::size_t later_width; // of the picture read after the option
        bool ok;
    };
    const Case cases[] = {
        {"10% of both", "10%", 40, true},
        {"10% of the later picture is nothing", "10%", 4, false},
        {"proportions kept within 1 by 1", "1x1", 4, true},
        {"proportions kept within a narrow box", "1x1000000", 40, true},
        {"twice as wide, a tenth as high", "200%x10%", 40, true},
        {"a tenth as high of the later picture is nothing", "200%x10%", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LoopRun run;
        const TempDir& dir = run.dir();
        ASSERT_TRUE(testing::make_jpeg(dir / "a.jpg", 64, 48));
        ASSERT_TRUE(testing::make_jpeg(dir / "b.jpg", c.later_width, c.later_width));
        const OptionVector vector = {"Pixavo", (dir / "a.jpg").string(), "-sample",
                                     c.size,   (dir / "b.jpg").string(), "/out/a.bmp"};
        const OptionLoopResult result = run.run(vector, settings_table, read_file_element);
        EXPECT_EQ(result.ok, c.ok);
        // Holds for the failing cases too: the size can be checked against b.jpg only once it has
        // been read, so by then the picture is already in the list.
        EXPECT_EQ(run.images.size(), 2u);
        EXPECT_EQ(run.closed_log_file(), c.ok ? "" : "Bad size argument\r\n");
    }

    // Without a picture there is nothing to sample; the caller reports that nothing was read.
    LoopRun run;
    EXPECT_TRUE(run.run(walk_of({"/photos/a.jpg", "-sample", "10%"}), settings_table).ok);
    EXPECT_EQ(run.closed_log_file(), "");
}

// "-define" keeps a writer's setting in the image settings, in either table, and takes its
// argument, which is no input; "+define" removes the setting. Only the whole word is the option.
TEST(OptionLoop, DefineKeepsAWritersSettingAndTakesItsArgument) {
    // The removal is walked on the same LoopRun as the setting, so that "+define" has something to
    // remove. inputs is checked between the two walks because it keeps growing.
    for (const OptionTable table : {settings_table, OptionTable::CommandLine}) {
        LoopRun run;
        EXPECT_TRUE(run.run(walk_of({"/photos/a.jpg", "-define", "webp:lossless=true"}), table).ok);
        EXPECT_EQ(run.inputs, std::vector<std::string>{"/photos/a.jpg"});
        EXPECT_EQ(run.defined("webp:lossless"), "true");
        EXPECT_EQ(run.settings(), Settings{}) << "no other setting changes";
        EXPECT_TRUE(run.run(walk_of({"+define", "webp:lossless"}), table).ok);
        EXPECT_EQ(run.defined("webp:lossless"), std::nullopt);
    }
    LoopRun run;
    // One letter short of the whole word, so the option is unknown: nothing is stored and its
    // would-be argument goes to the reader as a second input.
    EXPECT_TRUE(
        run.run(walk_of({"/photos/a.jpg", "-defin", "webp:lossless=true"}), settings_table).ok);
    EXPECT_EQ(run.defined("webp:lossless"), std::nullopt);
    EXPECT_EQ(run.inputs, (std::vector<std::string>{"/photos/a.jpg", "webp:lossless=true"}))
        << "an option the loop does not know takes no argument";
}

} // namespace
} // namespace pixavo
