// Opening the settings window on settings files: what each control shows and which controls the
// loaded choices switch off.
#include "window_fixture.h"

#include <QAction>

#include <functional>
#include <ostream>

namespace pixavo::testing {
namespace {

// Runs one parameterised test over a table of settings files and checks the state of the window's
// controls once it has opened. Each LoadCase pairs a file text with a function that receives the
// running fixture, so the case type has to name Loading before Loading, whose parameter is that
// same case type, can be defined. The test body puts the file in place, opens the window, makes
// the checks common to every case and then hands itself to the case's function. Those functions
// read the controls and change none of them.
class Loading;

// A format number that stays outside the table however many formats it holds, with other list
// numbers outside their lists.
const std::string past_the_formats_file =
    "[PARAMS]\nimage_type=" + std::to_string(output_formats.size()) +
    "\n[PS]\nps_type=8\nps_compress=-1\n[BMP]\nbmp_type=3\n";

struct LoadCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // A borrowed pointer: the text must outlive the test run, as string literals and the
    // namespace-level past_the_formats_file do. An empty string is a different case from a null
    // pointer: a file with nothing in it.
    const char* file; // nullptr: no settings file
    std::function<void(Loading&)> expect;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoadCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

class Loading : public WindowTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Loading, ShowsTheFileOnThePathsAndMiscTabs) {
    if (GetParam().file != nullptr) {
        settings(GetParam().file);
    }
    // The file has to be in place by now, since the window takes its values from it while opening.
    open();
    // Both tab rows must start on their first tab whatever the file holds;
    // PdfFormatStillOpensOnMisc relies on this to show that image_type=6 does not bring another
    // output tab to the front.
    EXPECT_EQ(inputTabs()->currentIndex(), 0);
    EXPECT_EQ(inputTabs()->tabText(0), "Paths");
    EXPECT_EQ(outputTabs()->currentIndex(), 0);
    EXPECT_EQ(outputTabs()->tabText(0), "Misc");
    GetParam().expect(*this);
    // Only the case without a file can fail here: with a file given, the right side of && is false
    // and the check passes.
    EXPECT_FALSE(fs::exists(ini()) && GetParam().file == nullptr) << "opening writes nothing";
}

using W = Loading;

// Shared by the missing and the empty file, which must give the same window. As a free function
// stored in LoadCase::expect, it reaches the controls through the fixture's public members.
void expect_defaults(W& t) {
    // Index and text are both checked, so a change in the order of the format list fails here even
    // if DCX is still in it. Indexes count from 0, so DCX is the second entry.
    EXPECT_EQ(t.combo("formatCombo")->currentIndex(), 1);
    EXPECT_EQ(t.combo("formatCombo")->currentText(), "DCX");
    EXPECT_TRUE(t.radio("nothingRadio")->isChecked());
    EXPECT_FALSE(t.radio("moveRadio")->isChecked());
    EXPECT_FALSE(t.radio("deleteRadio")->isChecked());
    // With no move chosen, the path field and the two boxes that go with it are switched off, yet
    // the browse button stays usable.
    EXPECT_FALSE(t.edit("movePathEdit")->isEnabled());
    EXPECT_FALSE(t.check("reproduceInMoveCheck")->isEnabled());
    EXPECT_FALSE(t.check("reproduceInMoveCheck")->isChecked());
    EXPECT_FALSE(t.check("onlyFromRootCheck")->isEnabled());
    EXPECT_TRUE(t.find<QPushButton>("movePathBrowseButton")->isEnabled());
    EXPECT_FALSE(t.check("scanCheck")->isChecked());
    EXPECT_EQ(t.edit("scanDelayEdit")->text(), "0");
    // The delay field is off while scanCheck is unticked; NegativeScanDelayShowsUnsigned checks
    // the enabled side.
    EXPECT_FALSE(t.edit("scanDelayEdit")->isEnabled());
    EXPECT_EQ(t.edit("tempPathEdit")->text().toStdString(), t.temp_shown());
    EXPECT_EQ(t.edit("sourceEdit")->text(), "");
    EXPECT_EQ(t.edit("movePathEdit")->text(), "");
    EXPECT_FALSE(t.check("recurseCheck")->isChecked());

    EXPECT_EQ(t.edit("targetEdit")->text(), "");
    EXPECT_FALSE(t.check("reproducePathCheck")->isChecked());
    // Follows reproducePathCheck, unticked here; TextsAndFlags sets reproduce_path=1 and finds
    // this box enabled.
    EXPECT_FALSE(t.check("reproduceFromRootCheck")->isEnabled());
    EXPECT_EQ(t.edit("widthEdit")->text(), "");
    EXPECT_EQ(t.edit("heightEdit")->text(), "");
    EXPECT_TRUE(t.check("keepProportionsCheck")->isChecked());
    EXPECT_FALSE(t.check("onlyShrinkCheck")->isChecked());
    EXPECT_TRUE(t.radio("bmpBlackAndWhiteRadio")->isChecked());
    // An absent key is not the same as 0: BMP and PS compression start ticked, while GIF and TIFF
    // compression start unticked.
    EXPECT_TRUE(t.check("bmpCompressCheck")->isChecked());
    EXPECT_FALSE(t.check("adjoinCheck")->isChecked());
    EXPECT_FALSE(t.check("gifProgressiveCheck")->isChecked());
    EXPECT_FALSE(t.check("gifCompressCheck")->isChecked());
    EXPECT_FALSE(t.check("pdfAdjoinCheck")->isChecked());
    EXPECT_EQ(t.edit("pdfNameEdit")->text(), "");
    EXPECT_EQ(t.edit("pdfDpiEdit")->text(), "72");
    EXPECT_EQ(t.edit("jpegQualityEdit")->text(), "") << "the library's own quality";
    EXPECT_EQ(t.edit("pngQualityEdit")->text(), "75");
    EXPECT_FALSE(t.check("pngProgressiveCheck")->isChecked());
    EXPECT_EQ(t.combo("psTypeCombo")->currentIndex(), 0);
    EXPECT_TRUE(t.check("psCompressCheck")->isChecked());
    EXPECT_EQ(t.combo("psCompressionCombo")->currentIndex(), 1);
    EXPECT_FALSE(t.check("psAdjoinCheck")->isChecked());
    EXPECT_FALSE(t.check("tiffCompressCheck")->isChecked());
    // Index 0 is selected although TIFF compression is off; the list is disabled, not cleared.
    EXPECT_EQ(t.combo("tiffCompressionCombo")->currentIndex(), 0);
    EXPECT_FALSE(t.combo("tiffCompressionCombo")->isEnabled());
    EXPECT_FALSE(t.check("tiffBlackCheck")->isChecked());
    EXPECT_EQ(t.edit("tiffDpiVEdit")->text(), "72");
    EXPECT_EQ(t.edit("tiffDpiHEdit")->text(), "72");
    EXPECT_FALSE(t.find<QAction>("tooltipsAction")->isChecked());
    EXPECT_EQ(t.find<QPushButton>("saveButton")->toolTip(), "");
}

// Each entry becomes a test of its own, such as
// Files/Loading.ShowsTheFileOnThePathsAndMiscTabs/DeleteWithoutMove; the lambda at the end
// supplies the last part.
INSTANTIATE_TEST_SUITE_P(
    Files, Loading,
    ::testing::Values(
        LoadCase{"MissingFileShowsTheDefaults", nullptr, expect_defaults},
        LoadCase{"EmptyFileShowsTheDefaults", "", expect_defaults},
        LoadCase{"MoveWithoutReproduce",
                 "[PARAMS]\nmove=1\ndelete=1\nreproduce_path_in_move=0\nonly_from_root=1\n"
                 "[FOLDERS]\nmove_path=/m\n",
                 [](W& t) {
                     // The file sets both move=1 and delete=1, and move wins.
                     EXPECT_TRUE(t.radio("moveRadio")->isChecked());
                     EXPECT_FALSE(t.radio("deleteRadio")->isChecked());
                     EXPECT_TRUE(t.edit("movePathEdit")->isEnabled());
                     EXPECT_EQ(t.edit("movePathEdit")->text(), "/m");
                     EXPECT_TRUE(t.check("reproduceInMoveCheck")->isEnabled());
                     EXPECT_FALSE(t.check("reproduceInMoveCheck")->isChecked());
                     // move=1 is not enough to switch this box on while reproduce_path_in_move is
                     // 0. The tick from only_from_root=1 still shows, so a disabled box keeps its
                     // loaded value.
                     EXPECT_FALSE(t.check("onlyFromRootCheck")->isEnabled());
                     EXPECT_TRUE(t.check("onlyFromRootCheck")->isChecked());
                 }},
        LoadCase{"NothingKeepsTheReproduceTicks",
                 "[PARAMS]\nmove=0\ndelete=0\nreproduce_path_in_move=1\nonly_from_root=1\n",
                 [](W& t) {
                     EXPECT_TRUE(t.radio("nothingRadio")->isChecked());
                     EXPECT_FALSE(t.edit("movePathEdit")->isEnabled());
                     // The ticks come from the file and the enabled state from the chosen action,
                     // so both boxes are off here and still ticked.
                     EXPECT_FALSE(t.check("reproduceInMoveCheck")->isEnabled());
                     EXPECT_TRUE(t.check("reproduceInMoveCheck")->isChecked());
                     EXPECT_FALSE(t.check("onlyFromRootCheck")->isEnabled());
                     EXPECT_TRUE(t.check("onlyFromRootCheck")->isChecked());
                 }},
        LoadCase{"DeleteWithoutMove", "[PARAMS]\nmove=0\ndelete=5\n",
                 [](W& t) {
                     // A value other than 1 counts as set too: delete=5 selects the button.
                     EXPECT_TRUE(t.radio("deleteRadio")->isChecked());
                     EXPECT_FALSE(t.edit("movePathEdit")->isEnabled());
                 }},
        LoadCase{"PdfFormatStillOpensOnMisc", "[PARAMS]\nimage_type=6\n",
                 [](W& t) {
                     EXPECT_EQ(t.combo("formatCombo")->currentIndex(), 6);
                     EXPECT_EQ(t.combo("formatCombo")->currentText(), "PDF");
                 }},
        LoadCase{"TiffCompressSevenTicksWithoutSelection", "[TIFF]\ncompress=7\n",
                 [](W& t) {
                     // Tick and selection are worked out separately: 7 is not 0, so the box is
                     // ticked and the list enabled, but it matches no entry, so the index is -1.
                     EXPECT_TRUE(t.check("tiffCompressCheck")->isChecked());
                     EXPECT_EQ(t.combo("tiffCompressionCombo")->currentIndex(), -1);
                     EXPECT_TRUE(t.combo("tiffCompressionCombo")->isEnabled());
                 }},
        LoadCase{"TiffCompressThreeIsJpeg", "[TIFF]\ncompress=3\ndpi_v=0\ndpi_h=300\nblack=1\n",
                 [](W& t) {
                     EXPECT_TRUE(t.check("tiffCompressCheck")->isChecked());
                     EXPECT_EQ(t.combo("tiffCompressionCombo")->currentText(), "JPEG");
                     // A stored 0 is shown as 0 and not replaced by the default 72, unlike the
                     // JPEG quality, where 0 gives an empty field.
                     EXPECT_EQ(t.edit("tiffDpiVEdit")->text(), "0");
                     EXPECT_EQ(t.edit("tiffDpiHEdit")->text(), "300");
                     EXPECT_TRUE(t.check("tiffBlackCheck")->isChecked());
                 }},
        LoadCase{"SizeIsSplitAtTheLowerCaseX", "[PARAMS]\nsize=640x480x2\n",
                 [](W& t) {
                     // The first x is the cut: 640x480x2 gives 640 and 480x2. The second part is
                     // kept as text, so a later x stays in the height.
                     EXPECT_EQ(t.edit("widthEdit")->text(), "640");
                     EXPECT_EQ(t.edit("heightEdit")->text(), "480x2");
                 }},
        LoadCase{"CapitalXLeavesBothSizeFieldsEmpty", "[PARAMS]\nsize=640X480\n",
                 [](W& t) {
                     // Without a lower-case x there is no cut, and 640X480 is not put whole into
                     // the width either.
                     EXPECT_EQ(t.edit("widthEdit")->text(), "");
                     EXPECT_EQ(t.edit("heightEdit")->text(), "");
                 }},
        LoadCase{"SizeWithoutWidth", "[PARAMS]\nsize=x480\n",
                 [](W& t) {
                     // A leading x leaves the width empty and still fills the height.
                     EXPECT_EQ(t.edit("widthEdit")->text(), "");
                     EXPECT_EQ(t.edit("heightEdit")->text(), "480");
                 }},
        LoadCase{"OutOfRangeIndexesLeaveNoSelection", past_the_formats_file.c_str(),
                 [](W& t) {
                     // With n formats the indexes run from 0 to n - 1, so the stored n is the
                     // first one outside. The result is no selection, not the default DCX at index
                     // 1.
                     EXPECT_EQ(t.combo("formatCombo")->currentIndex(), -1);
                     EXPECT_EQ(t.combo("psTypeCombo")->currentIndex(), -1);
                     EXPECT_EQ(t.combo("psCompressionCombo")->currentIndex(), -1);
                     // bmp_type=1 and 2 pick the 256 and 16 million colour buttons; 3 matches no
                     // button, and the default black and white one must not step in.
                     EXPECT_FALSE(t.radio("bmpBlackAndWhiteRadio")->isChecked());
                     EXPECT_FALSE(t.radio("bmp256ColorsRadio")->isChecked());
                     EXPECT_FALSE(t.radio("bmp16MillionColorsRadio")->isChecked());
                 }},
        LoadCase{"NegativeFormatLeavesNoSelection", "[PARAMS]\nimage_type=-1\n[BMP]\nbmp_type=2\n",
                 [](W& t) {
                     EXPECT_EQ(t.combo("formatCombo")->currentIndex(), -1);
                     // A format outside the list does not stop the loading: bmp_type=2 from a
                     // later section still picks its button.
                     EXPECT_TRUE(t.radio("bmp16MillionColorsRadio")->isChecked());
                 }},
        LoadCase{"NegativeScanDelayShowsUnsigned", "[PARAMS]\nscan=2\nscan_delay=-1\n",
                 [](W& t) {
                     // scan=2 ticks the box because it is not 0, and the delay field is enabled
                     // with it.
                     EXPECT_TRUE(t.check("scanCheck")->isChecked());
                     EXPECT_TRUE(t.edit("scanDelayEdit")->isEnabled());
                     // The stored -1 is shown as an unsigned 32-bit value: 2^32 - 1 = 4294967295.
                     EXPECT_EQ(t.edit("scanDelayEdit")->text(), "4294967295");
                 }},
        LoadCase{"NonNumbersReadAsZero", "[PNG]\nquality=abc\n[PDF]\ndpi=\n",
                 [](W& t) {
                     // Text that is not a number counts as present and gives 0, so the default 75
                     // does not apply.
                     EXPECT_EQ(t.edit("pngQualityEdit")->text(), "0");
                     EXPECT_EQ(t.edit("pdfDpiEdit")->text(), "72") << "an empty value is absent";
                 }},
        LoadCase{"OnlyShrinkTicked", "[PARAMS]\nonly_shrink=1\nkeep_proportions=0\n",
                 [](W& t) {
                     // Independent of keepProportionsCheck: the box stays enabled and ticked with
                     // keep_proportions=0.
                     EXPECT_TRUE(t.check("onlyShrinkCheck")->isChecked());
                     EXPECT_TRUE(t.check("onlyShrinkCheck")->isEnabled());
                     EXPECT_FALSE(t.check("keepProportionsCheck")->isChecked());
                 }},
        LoadCase{"JpegQualityZeroShowsAnEmptyField", "[JPEG]\nquality=0\n",
                 [](W& t) { EXPECT_EQ(t.edit("jpegQualityEdit")->text(), ""); }},
        LoadCase{"JpegQualityEmptyShowsAnEmptyField", "[JPEG]\nquality=\n",
                 [](W& t) { EXPECT_EQ(t.edit("jpegQualityEdit")->text(), ""); }},
        LoadCase{"JpegQualityShowsItsNumber", "[jpeg]\nQUALITY=85\n",
                 [](W& t) { EXPECT_EQ(t.edit("jpegQualityEdit")->text(), "85"); }},
        LoadCase{"JpegQualityOutsideItsLimitsShowsAsItComes", "[JPEG]\nquality=150\n",
                 [](W& t) { EXPECT_EQ(t.edit("jpegQualityEdit")->text(), "150"); }},
        LoadCase{"TextsAndFlags",
                 "[FOLDERS]\nsource=/photos/in\ntarget=/photos/out\ntemp_path=/var/tmp/x\n"
                 "[PARAMS]\nrecurse=1\nreproduce_path=1\nreproduce_path_from_root=1\nadjoin=1\n"
                 "keep_proportions=0\n[PDF]\nadjoin=1\nname=album\ndpi=300\n[PNG]\nquality=9\n"
                 "progressive=1\n[GIF]\nprogressive=1\ncompress=1\n[PS]\nps_type=7\ncompress=0\n"
                 "ps_compress=3\nadjoin=1\n[BMP]\nbmp_type=1\ncompress=0\n[MISC]\ntooltips=1\n",
                 [](W& t) {
                     // The stored values differ from the defaults, so a control that ignored its
                     // key would fail here.
                     EXPECT_EQ(t.edit("sourceEdit")->text(), "/photos/in");
                     EXPECT_EQ(t.edit("targetEdit")->text(), "/photos/out");
                     EXPECT_EQ(t.edit("tempPathEdit")->text(), "/var/tmp/x");
                     EXPECT_TRUE(t.check("recurseCheck")->isChecked());
                     EXPECT_TRUE(t.check("reproducePathCheck")->isChecked());
                     EXPECT_TRUE(t.check("reproduceFromRootCheck")->isEnabled());
                     EXPECT_TRUE(t.check("reproduceFromRootCheck")->isChecked());
                     EXPECT_TRUE(t.check("adjoinCheck")->isChecked());
                     EXPECT_FALSE(t.check("keepProportionsCheck")->isChecked());
                     EXPECT_TRUE(t.check("pdfAdjoinCheck")->isChecked());
                     EXPECT_EQ(t.edit("pdfNameEdit")->text(), "album");
                     EXPECT_EQ(t.edit("pdfDpiEdit")->text(), "300");
                     EXPECT_EQ(t.edit("pngQualityEdit")->text(), "9");
                     EXPECT_TRUE(t.check("pngProgressiveCheck")->isChecked());
                     EXPECT_TRUE(t.check("gifProgressiveCheck")->isChecked());
                     EXPECT_TRUE(t.check("gifCompressCheck")->isChecked());
                     EXPECT_EQ(t.combo("psTypeCombo")->currentText(), "EPSF");
                     EXPECT_FALSE(t.check("psCompressCheck")->isChecked());
                     // Unlike the TIFF list, this one stays enabled when the compress box is
                     // unticked, so ps_compress=3 still shows as ZIP in a usable list.
                     EXPECT_TRUE(t.combo("psCompressionCombo")->isEnabled());
                     EXPECT_EQ(t.combo("psCompressionCombo")->currentText(), "ZIP");
                     EXPECT_TRUE(t.check("psAdjoinCheck")->isChecked());
                     EXPECT_TRUE(t.radio("bmp256ColorsRadio")->isChecked());
                     EXPECT_FALSE(t.check("bmpCompressCheck")->isChecked());
                     EXPECT_TRUE(t.find<QAction>("tooltipsAction")->isChecked());
                     EXPECT_EQ(t.find<QPushButton>("saveButton")->toolTip(),
                               "Quit and save the parameters");
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pixavo::testing
