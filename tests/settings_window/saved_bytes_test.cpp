// The exact bytes a save writes into the settings file for known window states: the order of the
// sections and keys it appends, the way it rewrites a file that already holds keys, and what a
// refused save leaves.
#include "window_fixture.h"

#include <QAction>

#include <functional>
#include <ostream>

namespace pixavo::testing {
namespace {

// A window state and what saving it must leave. The test writes `before`, opens the window, lets
// `setup` work the controls, queues `answers`, saves, then compares the result with `saved` and
// the whole file with `after`. The cases fill the fields by position.
struct BytesCase {
    const char* name;
    // A file that exists is rewritten, not replaced. In OutOfRangeValuesRewrittenInPlace the key
    // IMAGE_TYPE under "[params]" is found despite its case and becomes "image_type=-1" on the
    // same line. Lines the save doesn't write, such as the comment, "unknown=kept" and
    // "[PROCESS]", stay. Missing keys go to the end of their section, missing sections to the end
    // of the file after a blank line, and the "\r\n" line ends are kept.
    const char* before; // nullptr: no settings file
    // May do nothing, as in OutOfRangeValuesRewrittenInPlace: the save then stores what became of
    // the file's own values. There a bmp_type of 5 turns into 2, a TIFF compress of 7 into 0, a
    // ps_type of 9 into -1 and a PDF dpi of 0 into 72, while a ps_compress of -1 stays.
    std::function<void(WindowTest&)> setup;
    // The one ok in OutOfRangeValuesRewrittenInPlace is for the delete question: its file holds
    // "Delete=1", and a save that deletes the source asks first.
    std::vector<MessageAnswer> answers;
    // False doesn't mean an untouched file: `after` then holds the keys written before the
    // refusal, as in RefusedAtTheSize.
    bool saved;
    // In a new file a section is added when its first key is written, with a blank line before it
    // unless it is the first, and later keys join their section. The order of the keys in a
    // section therefore shows the order of the writes, and moving a step changes these bytes. The
    // order can also depend on a choice: "move=1" comes before "delete=0" when moving, but
    // "delete=0" before "move=0" when neither is chosen.
    const char* after;
};

void PrintTo(const BytesCase& c, std::ostream* out) {
    *out << c.name;
}

// Adds the filling in of marks to the window fixture, since the test's folder, the temporary
// folder and the number of formats aren't fixed and so can't stand in the literals of the cases.
class SavedBytes : public WindowTest, public ::testing::WithParamInterface<BytesCase> {
public:
    // `text` with "%PAST_THE_FORMATS%" replaced by a format number that stays outside the table
    // however many formats it holds, "%DIR%" by the test's folder and "%TEMP%" by the temporary
    // folder the
    // window shows.
    std::string placed(std::string text) const {
        // All three values are worked out on each call, whichever marks the text has. The test
        // also calls this for `before`, ahead of open(), so temp_shown() must not need the window
        // that open() makes. The marks are replaced one after another in the same text, so a value
        // put in for one is also searched for the marks that follow.
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>{"%PAST_THE_FORMATS%",
                                                  std::to_string(output_formats.size())},
              std::pair<std::string, std::string>{"%DIR%", dir.path().string()},
              std::pair<std::string, std::string>{"%TEMP%", temp_shown()}}) {
            // The search goes on from the start of the value just put in, not from behind it, so a
            // value must not contain its own mark, or the loop wouldn't end. With the folder
            // /tmp/t1, "%DIR%/moved" becomes "/tmp/t1/moved", and the next search starts at its
            // first slash.
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
                text.replace(at, mark.size(), value);
            }
        }
        return text;
    }
};

TEST_P(SavedBytes, AreTheKnownBytes) {
    const BytesCase& c = GetParam();
    // The cases point the target and the move path at these two folders. They exist before the
    // save, so that it has no reason to ask whether to create them, which would use up an answer.
    fs::create_directories(dir / "target");
    fs::create_directories(dir / "moved");
    if (c.before != nullptr) {
        // Has to come before open(): the window takes its values from the file as it opens, which
        // is how OutOfRangeValuesRewrittenInPlace saves "source=/from/file" without setting a
        // control.
        settings(placed(c.before));
    }
    open();
    c.setup(*this);
    // Queued after setup, so that a box shown while the controls are worked can't use an answer
    // meant for the save, and before saveSettings(), because the save's boxes appear during that
    // call.
    boxes.answer_next(c.answers);

    // EXPECT rather than ASSERT, so the bytes are still compared when the result is wrong.
    EXPECT_EQ(window->saveSettings(), c.saved);

    EXPECT_EQ(read_file(ini()), placed(c.after));
}

// The window's side of "%DIR%": in_dir(t, "moved") gives the path that `after` spells as
// "%DIR%/moved".
QString in_dir(WindowTest& t, const char* name) {
    return QString::fromStdString((t.dir / name).string());
}

// Every control away from what a missing file shows.
void everything_changed(WindowTest& t) {
    // The path is saved as typed: the double slash is still there in "source=/photos//in".
    t.edit("sourceEdit")->setText("/photos//in");
    // click() flips a box, so the results depend on the state that a missing file gives. A box
    // that starts ticked, such as keepProportionsCheck, bmpCompressCheck or psCompressCheck, ends
    // up saved as 0, the others as 1.
    t.check("recurseCheck")->click();
    t.edit("tempPathEdit")->setText("/var/tmp/x");
    t.check("scanCheck")->click();
    t.edit("scanDelayEdit")->setText(" 15 ");
    // In Qt, click() does nothing on a disabled button, so a box that only this choice enables
    // would have to be clicked after it; the clicks on the move options below keep to that order.
    t.radio("moveRadio")->click();
    t.edit("movePathEdit")->setText(in_dir(t, "moved"));
    t.check("reproduceInMoveCheck")->click();
    t.check("onlyFromRootCheck")->click();
    t.combo("formatCombo")->setCurrentIndex(8);
    t.edit("targetEdit")->setText(in_dir(t, "target"));
    t.check("reproducePathCheck")->click();
    t.check("reproduceFromRootCheck")->click();
    // Width and height end up in one key, "size=640x480". Both are needed for that: one alone has
    // the save refused, and two empty fields give "size=".
    t.edit("widthEdit")->setText("640");
    t.edit("heightEdit")->setText("480");
    t.check("keepProportionsCheck")->click();
    t.radio("bmp16MillionColorsRadio")->click();
    t.check("bmpCompressCheck")->click();
    t.check("adjoinCheck")->click();
    t.check("gifProgressiveCheck")->click();
    t.check("gifCompressCheck")->click();
    t.check("pdfAdjoinCheck")->click();
    t.edit("pdfNameEdit")->setText("album 2004");
    t.edit("pdfDpiEdit")->setText("300");
    t.edit("pngQualityEdit")->setText("9");
    t.check("pngProgressiveCheck")->click();
    t.combo("psTypeCombo")->setCurrentIndex(7);
    t.check("psCompressCheck")->click();
    // The method is saved even though the box above has just switched compression off:
    // "compress=0" and "ps_compress=3" stand side by side. TIFF differs, as it puts both into one
    // number.
    t.combo("psCompressionCombo")->setCurrentIndex(3);
    t.check("psAdjoinCheck")->click();
    t.check("tiffCompressCheck")->click();
    // One key holds both the box and the list: 0 when the box is not ticked, otherwise the index
    // plus 1. Index 5 gives "compress=6" here, and index 0 gives "compress=1" in RefusedAtTheSize.
    // With the bare index, the first method would look the same as no compression.
    t.combo("tiffCompressionCombo")->setCurrentIndex(5);
    t.check("tiffBlackCheck")->click();
    // The largest unsigned 32-bit number is saved as the signed number with the same bits,
    // "dpi_v=-1".
    t.edit("tiffDpiVEdit")->setText("4294967295");
    // An emptied field is saved as 0, not as the 72 that an untouched one gives.
    t.edit("tiffDpiHEdit")->setText("");
    t.find<QAction>("tooltipsAction")->trigger();
}

// Compare the two saves into a new file: move_path, reproduce_path_in_move, only_from_root,
// only_from_source and scan_delay are missing from the second, as they are saved only when moving
// or scanning. A new key that is saved in any state needs a line in the `after` of each successful
// case, and in RefusedAtTheSize only if it is written ahead of the size. The names also become
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    States, SavedBytes,
    ::testing::Values(BytesCase{"EverythingChangedIntoANewFile",
                                nullptr,
                                everything_changed,
                                {},
                                true,
                                "[FOLDERS]\n"
                                "source=/photos//in\n"
                                "temp_path=/var/tmp/x\n"
                                "move_path=%DIR%/moved\n"
                                "target=%DIR%/target\n"
                                "\n"
                                "[PARAMS]\n"
                                "recurse=1\n"
                                "extract_all=0\n"
                                "reproduce_path_in_move=1\n"
                                "only_from_root=1\n"
                                "move=1\n"
                                "delete=0\n"
                                "scan_delay=15\n"
                                "scan=1\n"
                                "image_type=8\n"
                                "reproduce_path=1\n"
                                "reproduce_path_from_root=1\n"
                                "adjoin=1\n"
                                "size=640x480\n"
                                "keep_proportions=0\n"
                                "only_shrink=0\n"
                                "auto_orient=0\n"
                                "strip=0\n"
                                "reproduce_path_from_source=0\n"
                                "only_from_source=0\n"
                                "convert_on_arrival=0\n"
                                "notify=1\n"
                                "\n"
                                "[TIFF]\n"
                                "compress=6\n"
                                "dpi_v=-1\n"
                                "dpi_h=0\n"
                                "black=1\n"
                                "\n"
                                "[MISC]\n"
                                "tooltips=1\n"
                                "\n"
                                "[PNG]\n"
                                "quality=9\n"
                                "progressive=1\n"
                                "\n"
                                "[PS]\n"
                                "ps_type=7\n"
                                "compress=0\n"
                                "ps_compress=3\n"
                                "adjoin=1\n"
                                "\n"
                                "[BMP]\n"
                                "bmp_type=2\n"
                                "compress=0\n"
                                "\n"
                                "[GIF]\n"
                                "progressive=1\n"
                                "compress=1\n"
                                "\n"
                                "[PDF]\n"
                                "adjoin=1\n"
                                "name=album 2004\n"
                                "dpi=300\n"
                                "keep_jpeg=0\n"
                                "\n"
                                "[JPEG]\n"
                                "quality=\n"
                                "\n"
                                "[WEBP]\n"
                                "quality=\n"
                                "lossless=0\n"
                                "\n"
                                "[AVIF]\n"
                                "quality=\n"
                                "speed=\n"
                                "\n"
                                "[HEIC]\n"
                                "quality=\n"
                                "speed=\n"},
                      BytesCase{"DefaultsIntoANewFile",
                                nullptr,
                                [](WindowTest& t) {
                                    // Source, target and PDF name are the three fields that a save
                                    // refuses to find empty here, so they are filled in; the rest
                                    // of `after` is what an untouched window saves. Empty quality
                                    // and speed fields give keys with nothing after the "=", not
                                    // missing keys.
                                    t.edit("sourceEdit")->setText("/in");
                                    t.edit("targetEdit")->setText(in_dir(t, "target"));
                                    t.edit("pdfNameEdit")->setText("all");
                                },
                                {},
                                true,
                                "[FOLDERS]\n"
                                "source=/in\n"
                                "temp_path=%TEMP%\n"
                                "target=%DIR%/target\n"
                                "\n"
                                "[PARAMS]\n"
                                "recurse=0\n"
                                "extract_all=0\n"
                                "delete=0\n"
                                "move=0\n"
                                "scan=0\n"
                                "image_type=1\n"
                                "reproduce_path=0\n"
                                "reproduce_path_from_root=0\n"
                                "adjoin=0\n"
                                "size=\n"
                                "keep_proportions=1\n"
                                "only_shrink=0\n"
                                "auto_orient=0\n"
                                "strip=0\n"
                                "reproduce_path_from_source=0\n"
                                "convert_on_arrival=0\n"
                                "notify=1\n"
                                "\n"
                                "[TIFF]\n"
                                "compress=0\n"
                                "dpi_v=72\n"
                                "dpi_h=72\n"
                                "black=0\n"
                                "\n"
                                "[MISC]\n"
                                "tooltips=0\n"
                                "\n"
                                "[PNG]\n"
                                "quality=75\n"
                                "progressive=0\n"
                                "\n"
                                "[PS]\n"
                                "ps_type=0\n"
                                "compress=1\n"
                                "ps_compress=1\n"
                                "adjoin=0\n"
                                "\n"
                                "[BMP]\n"
                                "bmp_type=0\n"
                                "compress=1\n"
                                "\n"
                                "[GIF]\n"
                                "progressive=0\n"
                                "compress=0\n"
                                "\n"
                                "[PDF]\n"
                                "adjoin=0\n"
                                "name=all\n"
                                "dpi=72\n"
                                "keep_jpeg=0\n"
                                "\n"
                                "[JPEG]\n"
                                "quality=\n"
                                "\n"
                                "[WEBP]\n"
                                "quality=\n"
                                "lossless=0\n"
                                "\n"
                                "[AVIF]\n"
                                "quality=\n"
                                "speed=\n"
                                "\n"
                                "[HEIC]\n"
                                "quality=\n"
                                "speed=\n"},
                      BytesCase{"OutOfRangeValuesRewrittenInPlace",
                                "; the user's notes\r\n"
                                "[params]\r\n"
                                "IMAGE_TYPE = %PAST_THE_FORMATS%\r\n"
                                "density=200\r\n"
                                "Delete=1\r\n"
                                "unknown=kept\r\n"
                                "[TIFF]\r\n"
                                "compress=7\r\n"
                                "dpi_v=\"0\"\r\n"
                                "[BMP]\r\n"
                                "bmp_type=5\r\n"
                                "[PS]\r\n"
                                "ps_type=9\r\n"
                                "ps_compress=-1\r\n"
                                "[PDF]\r\n"
                                "name=book\r\n"
                                "dpi=0\r\n"
                                "[FOLDERS]\r\n"
                                "source=/from/file\r\n"
                                "target=%DIR%/target\r\n"
                                "[PROCESS]\r\n"
                                "ID=77\r\n",
                                [](WindowTest&) {},
                                {MessageAnswer::ok},
                                true,
                                "; the user's notes\r\n"
                                "[params]\r\n"
                                "image_type=-1\r\n"
                                "density=200\r\n"
                                "delete=1\r\n"
                                "unknown=kept\r\n"
                                "recurse=0\r\n"
                                "extract_all=0\r\n"
                                "move=0\r\n"
                                "scan=0\r\n"
                                "reproduce_path=0\r\n"
                                "reproduce_path_from_root=0\r\n"
                                "adjoin=0\r\n"
                                "size=\r\n"
                                "keep_proportions=1\r\n"
                                "only_shrink=0\r\n"
                                "auto_orient=0\r\n"
                                "strip=0\r\n"
                                "reproduce_path_from_source=0\r\n"
                                "convert_on_arrival=0\r\n"
                                "notify=1\r\n"
                                "[TIFF]\r\n"
                                "compress=0\r\n"
                                "dpi_v=0\r\n"
                                "dpi_h=72\r\n"
                                "black=0\r\n"
                                "[BMP]\r\n"
                                "bmp_type=2\r\n"
                                "compress=1\r\n"
                                "[PS]\r\n"
                                "ps_type=-1\r\n"
                                "ps_compress=-1\r\n"
                                "compress=1\r\n"
                                "adjoin=0\r\n"
                                "[PDF]\r\n"
                                "name=book\r\n"
                                "dpi=72\r\n"
                                "adjoin=0\r\n"
                                "keep_jpeg=0\r\n"
                                "[FOLDERS]\r\n"
                                "source=/from/file\r\n"
                                "target=%DIR%/target\r\n"
                                "temp_path=%TEMP%\r\n"
                                "[PROCESS]\r\n"
                                "ID=77\r\n"
                                "\r\n"
                                "[MISC]\r\n"
                                "tooltips=0\r\n"
                                "\r\n"
                                "[PNG]\r\n"
                                "quality=75\r\n"
                                "progressive=0\r\n"
                                "\r\n"
                                "[GIF]\r\n"
                                "progressive=0\r\n"
                                "compress=0\r\n"
                                "\r\n"
                                "[JPEG]\r\n"
                                "quality=\r\n"
                                "\r\n"
                                "[WEBP]\r\n"
                                "quality=\r\n"
                                "lossless=0\r\n"
                                "\r\n"
                                "[AVIF]\r\n"
                                "quality=\r\n"
                                "speed=\r\n"
                                "\r\n"
                                "[HEIC]\r\n"
                                "quality=\r\n"
                                "speed=\r\n"},
                      // A file of an earlier version, which lacks the keys of the folders below
                      // the source path: they come at the end of its section.
                      BytesCase{"FoldersBelowTheSourceIntoAnEarlierFile",
                                "[FOLDERS]\n"
                                "source=/trip\n"
                                "target=%DIR%/target\n"
                                "move_path=%DIR%/moved\n"
                                "[PARAMS]\n"
                                "move=1\n"
                                "reproduce_path=1\n"
                                "reproduce_path_from_root=1\n"
                                "reproduce_path_in_move=1\n"
                                "only_from_root=1\n"
                                "[PDF]\n"
                                "name=all\n",
                                [](WindowTest& t) {
                                    // The file asks for the folders from the root. This click asks
                                    // for those below the source instead, and although the other
                                    // box isn't clicked, reproduce_path_from_root goes from 1 to
                                    // 0: the two exclude each other. The box they both refine,
                                    // reproduce_path, stays 1.
                                    t.check("reproduceFromSourceCheck")->click();
                                    // The same for the move folder: only_from_root turns 0 and
                                    // only_from_source 1. Keys the file had change on their own
                                    // lines, while new ones follow the last key of their section
                                    // in the order they are written. "[PDF]" gets no blank line
                                    // before it, since the save puts one only before a section it
                                    // adds.
                                    t.check("onlyFromSourceCheck")->click();
                                },
                                {},
                                true,
                                "[FOLDERS]\n"
                                "source=/trip\n"
                                "target=%DIR%/target\n"
                                "move_path=%DIR%/moved\n"
                                "temp_path=%TEMP%\n"
                                "[PARAMS]\n"
                                "move=1\n"
                                "reproduce_path=1\n"
                                "reproduce_path_from_root=0\n"
                                "reproduce_path_in_move=1\n"
                                "only_from_root=0\n"
                                "recurse=0\n"
                                "extract_all=0\n"
                                "delete=0\n"
                                "scan=0\n"
                                "image_type=1\n"
                                "adjoin=0\n"
                                "size=\n"
                                "keep_proportions=1\n"
                                "only_shrink=0\n"
                                "auto_orient=0\n"
                                "strip=0\n"
                                "reproduce_path_from_source=1\n"
                                "only_from_source=1\n"
                                "convert_on_arrival=0\n"
                                "notify=1\n"
                                "[PDF]\n"
                                "name=all\n"
                                "adjoin=0\n"
                                "dpi=72\n"
                                "keep_jpeg=0\n"
                                "\n"
                                "[TIFF]\n"
                                "compress=0\n"
                                "dpi_v=72\n"
                                "dpi_h=72\n"
                                "black=0\n"
                                "\n"
                                "[MISC]\n"
                                "tooltips=0\n"
                                "\n"
                                "[PNG]\n"
                                "quality=75\n"
                                "progressive=0\n"
                                "\n"
                                "[PS]\n"
                                "ps_type=0\n"
                                "compress=1\n"
                                "ps_compress=1\n"
                                "adjoin=0\n"
                                "\n"
                                "[BMP]\n"
                                "bmp_type=0\n"
                                "compress=1\n"
                                "\n"
                                "[GIF]\n"
                                "progressive=0\n"
                                "compress=0\n"
                                "\n"
                                "[JPEG]\n"
                                "quality=\n"
                                "\n"
                                "[WEBP]\n"
                                "quality=\n"
                                "lossless=0\n"
                                "\n"
                                "[AVIF]\n"
                                "quality=\n"
                                "speed=\n"
                                "\n"
                                "[HEIC]\n"
                                "quality=\n"
                                "speed=\n"},
                      BytesCase{"RefusedAtTheSize",
                                nullptr,
                                [](WindowTest& t) {
                                    // Source and target are valid so that nothing is refused
                                    // before the size. A PDF name isn't needed, because the save
                                    // stops before it gets to that check.
                                    t.edit("sourceEdit")->setText("/in");
                                    t.edit("targetEdit")->setText(in_dir(t, "target"));
                                    // In Qt an index of -1 means that no entry is selected. The
                                    // save doesn't refuse it but writes "image_type=-1", the same
                                    // value that a stored format number beyond the table ends up
                                    // as.
                                    t.combo("formatCombo")->setCurrentIndex(-1);
                                    t.check("tiffCompressCheck")->click();
                                    // Gives "compress=1", the last key written before the refusal.
                                    // The other TIFF keys are missing from `after`, so they belong
                                    // to steps that come later than the size.
                                    t.combo("tiffCompressionCombo")->setCurrentIndex(0);
                                    // A height without a width. `after` has no size key at all,
                                    // whereas two empty fields would give "size="; the keys
                                    // written before it stay, since a refused save takes nothing
                                    // back.
                                    t.edit("heightEdit")->setText("480");
                                },
                                {},
                                false,
                                "[FOLDERS]\n"
                                "source=/in\n"
                                "temp_path=%TEMP%\n"
                                "target=%DIR%/target\n"
                                "\n"
                                "[PARAMS]\n"
                                "recurse=0\n"
                                "extract_all=0\n"
                                "delete=0\n"
                                "move=0\n"
                                "scan=0\n"
                                "image_type=-1\n"
                                "reproduce_path=0\n"
                                "reproduce_path_from_root=0\n"
                                "adjoin=0\n"
                                "\n"
                                "[TIFF]\n"
                                "compress=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pixavo::testing
