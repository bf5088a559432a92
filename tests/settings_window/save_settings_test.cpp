// Saving from the settings window: each refused save (message, tab, focus, and the keys written
// before it), a complete save key by key, folder creation, the delete confirmation.
#include "model/window_tabs.h"
#include "settings_table.h"
#include "window_fixture.h"

#include <QAction>

#include <functional>
#include <map>
#include <ostream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo::testing {
namespace {

const std::set<std::string> source_keys{"FOLDERS/source", "FOLDERS/temp_path", "PARAMS/recurse",
                                        "PARAMS/extract_all"};
const std::set<std::string> move_keys{"FOLDERS/move_path", "PARAMS/reproduce_path_in_move",
                                      "PARAMS/only_from_root", "PARAMS/move", "PARAMS/delete"};
const std::set<std::string> after_keys{"PARAMS/move", "PARAMS/delete"};
const std::set<std::string> scan_format_keys{"PARAMS/scan", "PARAMS/image_type"};
const std::set<std::string> target_keys{"FOLDERS/target", "PARAMS/reproduce_path",
                                        "PARAMS/reproduce_path_from_root", "PARAMS/adjoin",
                                        "TIFF/compress"};
const std::set<std::string> size_keys{"PARAMS/size"};
const std::set<std::string> pdf_keys{"PDF/name", "PDF/dpi"};
// The keys of the options saved after all the others, except the JPEG quality.
const std::set<std::string> later_keys{"PARAMS/only_shrink", "PARAMS/auto_orient", "PARAMS/strip"};
// Every option without a check of its own.
const std::set<std::string> option_keys = [] {
    std::set<std::string> keys;
    for (const settings::Key& key : settings::table) {
        if (key.saved == settings::Saved::plainly) {
            keys.insert(std::string(key.section) + "/" + std::string(key.name));
        }
    }
    return keys;
}();

// Builds the union of the groups; a key found in two of them counts once.
std::set<std::string> joined(std::initializer_list<std::set<std::string>> parts) {
    std::set<std::string> all;
    for (const auto& part : parts) {
        all.insert(part.begin(), part.end());
    }
    return all;
}

struct SaveTest : WindowTest {
    // A window on a missing settings file whose values pass every check.
    void openValid() {
        // Both folders exist beforehand, so no test gets a question about creating them unless it
        // names another folder.
        fs::create_directories(dir / "target");
        fs::create_directories(dir / "moved");
        open();
        show();
        edit("sourceEdit")->setText(QString::fromStdString((dir / "src").string()));
        edit("targetEdit")->setText(QString::fromStdString((dir / "target").string()));
        // The PDF name is required whatever the output format, so each save that should pass needs
        // one.
        edit("pdfNameEdit")->setText("all");
    }
    QString path(const char* name) const { return QString::fromStdString((dir / name).string()); }
    void selectTabs(int input, int output) {
        inputTabs()->setCurrentIndex(input);
        outputTabs()->setCurrentIndex(output);
    }
};

// What one message box must show. The text carries a placeholder because the cases are built
// before a test has its folder.
struct Expected {
    QString text; // "%DIR%" stands for the test's folder
    MessageIcon icon;
    MessageButtons buttons;
};

// One refused save: a single change to a valid window, and the state that the window and the file
// must be in afterwards.
struct FailCase {
    const char* name;
    std::function<void(SaveTest&)> setup; // after openValid()
    // Used up in the order the questions come; empty where the messages offer only OK.
    std::vector<MessageAnswer> answers;   // for the questions asked
    std::vector<Expected> messages;       // every message shown, in order
    int inputTab;                         // after the save
    int outputTab;                        // after the save
    // A null pointer means that the case makes no claim about the focus.
    const char* focus;                    // field with the focus, or nullptr
    std::set<std::string> keys;           // every key of the file afterwards
};

void PrintTo(const FailCase& c, std::ostream* out) {
    *out << c.name;
}

// The question for a folder that does not exist. The name is given relative to the test's folder,
// and No refuses the save.
Expected createQuestion(const QString& folder) {
    return {"%DIR%/" + folder + " does not exists.\n\nDo you want to create it?",
            MessageIcon::question, MessageButtons::yes_no};
}

// Shared by the refused cases and the test that confirms the deletion, so the wording is kept in
// one place.
const Expected deleteQuestion{
    "You chose to delete the JPEG sources files after conversion.\n\nPlease confirm your choice.",
    MessageIcon::error, MessageButtons::ok_cancel};

// A JPEG quality of `text`, which is outside 1 to 100 or no number: refused at its own step, after
// the PDF keys and the later ones are written, with the JPEG tab and its field shown.
FailCase jpegQualityRefused(const char* name, const char* text) {
    return FailCase{name,
                    [text](SaveTest& t) { t.edit("jpegQualityEdit")->setText(text); },
                    {},
                    {{"Please enter a JPEG quality from 1 to 100, or leave it empty",
                      MessageIcon::warning, MessageButtons::ok}},
                    3,
                    output_tab::jpeg,
                    "jpegQualityEdit",
                    joined({source_keys, after_keys, scan_format_keys, target_keys, size_keys,
                            option_keys, pdf_keys, later_keys})};
}

// A WebP, AVIF or HEIC quality of 101: refused at its own step, after the JPEG quality and the
// keys of the steps before it (`saved_before`) are written, with its tab and field shown.
FailCase newFormatQualityRefused(const char* name, const char* field, const char* message, int tab,
                                 const std::set<std::string>& saved_before) {
    return FailCase{name,
                    [field](SaveTest& t) { t.edit(field)->setText("101"); },
                    {},
                    {{message, MessageIcon::warning, MessageButtons::ok}},
                    3,
                    tab,
                    field,
                    joined({source_keys,
                            after_keys,
                            scan_format_keys,
                            target_keys,
                            size_keys,
                            option_keys,
                            pdf_keys,
                            later_keys,
                            {"JPEG/quality", "PDF/keep_jpeg"},
                            saved_before})};
}

// An encoder speed outside 0 to 9 (or no number) is refused after every other key.
FailCase speedRefused(const char* name, const char* field, const char* text, const char* message,
                      int tab, const std::set<std::string>& saved_before) {
    FailCase refused =
        newFormatQualityRefused(name, field, message, tab,
                                joined({{"WEBP/quality", "WEBP/lossless", "AVIF/quality",
                                         "HEIC/quality", "PARAMS/reproduce_path_from_source"},
                                        saved_before}));
    refused.setup = [field, text](SaveTest& t) { t.edit(field)->setText(text); };
    return refused;
}

class RefusedSave : public SaveTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(RefusedSave, SaysWhyShowsTheFieldAndKeepsTheLaterKeys) {
    const FailCase& c = GetParam();
    openValid();
    // Start away from the tabs a refusal may select.
    selectTabs(3, 6);
    c.setup(*this);
    boxes.answer_next(c.answers);

    EXPECT_FALSE(window->saveSettings());

    ASSERT_EQ(boxes.shown.size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
        SCOPED_TRACE(i);
        const Message& shown = boxes.shown[i].message;
        EXPECT_EQ(shown.caption, "Pixavo_imgmill");
        QString expected = c.messages[i].text;
        expected.replace("%DIR%", QString::fromStdString(dir.path().string()));
        EXPECT_EQ(shown.text, expected);
        EXPECT_EQ(shown.icon, c.messages[i].icon);
        EXPECT_EQ(shown.buttons, c.messages[i].buttons);
        EXPECT_EQ(boxes.shown[i].owner, window.get());
    }
    EXPECT_EQ(inputTabs()->currentIndex(), c.inputTab);
    EXPECT_EQ(outputTabs()->currentIndex(), c.outputTab);
    if (c.focus != nullptr) {
        auto* field = find<QLineEdit>(c.focus);
        ASSERT_NE(field, nullptr);
        // The field with the focus is in sight: the shown tab of each tab control holds it, and
        // what the user types next goes into it.
        EXPECT_TRUE(field->isVisible()) << c.focus;
        EXPECT_TRUE(field->hasFocus()) << c.focus;
        for (QTabWidget* tabs : {inputTabs(), outputTabs()}) {
            if (tabs->isAncestorOf(field)) {
                EXPECT_TRUE(tabs->currentWidget()->isAncestorOf(field))
                    << c.focus << " is not on the tab shown: "
                    << tabs->tabText(tabs->currentIndex()).toStdString();
            }
        }
        const QString before = field->text();
        QTest::keyClicks(QApplication::focusWidget(), "7");
        EXPECT_EQ(field->text(), before + "7") << c.focus;
    }
    EXPECT_EQ(ini_keys(ini()), c.keys);
    EXPECT_FALSE(fs::exists(dir / "new")) << "no folder is created without a Yes";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RefusedSave,
    ::testing::Values(
        FailCase{"EmptySource",
                 [](SaveTest& t) { t.edit("sourceEdit")->clear(); },
                 {},
                 {{"Please choose a source folder", MessageIcon::warning, MessageButtons::ok}},
                 0,
                 6,
                 "sourceEdit",
                 {}},
        FailCase{"EmptyMoveFolder",
                 [](SaveTest& t) { t.radio("moveRadio")->click(); },
                 {},
                 {{"Please choose a 'move to' folder", MessageIcon::warning, MessageButtons::ok}},
                 input_tab::after_conversion,
                 6,
                 "movePathEdit",
                 source_keys},
        FailCase{"MissingMoveFolderNotCreated",
                 [](SaveTest& t) {
                     t.radio("moveRadio")->click();
                     t.edit("movePathEdit")->setText(t.path("new/move"));
                 },
                 {MessageAnswer::no},
                 {createQuestion("new/move")},
                 input_tab::after_conversion,
                 6,
                 "movePathEdit",
                 source_keys},
        FailCase{"DeleteCancelled",
                 [](SaveTest& t) { t.radio("deleteRadio")->click(); },
                 {MessageAnswer::cancel},
                 {deleteQuestion},
                 2,
                 6,
                 nullptr,
                 source_keys},
        FailCase{"ScanWithoutMove",
                 [](SaveTest& t) { t.check("scanCheck")->click(); },
                 {},
                 {{"You chose to scan regularly a folder.\nBut you did not check the 'move to' "
                   "option.\n\nThat means that the same files will be converted each time the "
                   "scan will awake.",
                   MessageIcon::warning, MessageButtons::ok}},
                 2,
                 6,
                 nullptr,
                 joined({source_keys, after_keys})},
        FailCase{"DeleteConfirmedThenScanRefused",
                 [](SaveTest& t) {
                     t.radio("deleteRadio")->click();
                     t.check("scanCheck")->click();
                 },
                 {MessageAnswer::ok},
                 {deleteQuestion,
                  {"You chose to scan regularly a folder.\nBut you did not check the 'move to' "
                   "option.\n\nThat means that the same files will be converted each time the "
                   "scan will awake.",
                   MessageIcon::warning, MessageButtons::ok}},
                 2,
                 6,
                 nullptr,
                 joined({source_keys, after_keys})},
        FailCase{"ScanWithoutDelay",
                 [](SaveTest& t) {
                     t.radio("moveRadio")->click();
                     t.edit("movePathEdit")->setText(t.path("moved"));
                     t.check("scanCheck")->click();
                     t.edit("scanDelayEdit")->setText("0");
                 },
                 {},
                 {{"Please choose a delay for the scan", MessageIcon::warning, MessageButtons::ok}},
                 1,
                 6,
                 "scanDelayEdit",
                 joined({source_keys, move_keys})},
        FailCase{"ScanWithNonNumericDelay",
                 [](SaveTest& t) {
                     t.radio("moveRadio")->click();
                     t.edit("movePathEdit")->setText(t.path("moved"));
                     t.check("scanCheck")->click();
                     t.edit("scanDelayEdit")->setText("5 min");
                 },
                 {},
                 {{"Please choose a delay for the scan", MessageIcon::warning, MessageButtons::ok}},
                 1,
                 6,
                 "scanDelayEdit",
                 joined({source_keys, move_keys})},
        FailCase{"EmptyTarget",
                 [](SaveTest& t) { t.edit("targetEdit")->clear(); },
                 {},
                 {{"Please choose a target folder", MessageIcon::warning, MessageButtons::ok}},
                 0,
                 output_tab::misc,
                 "targetEdit",
                 joined({source_keys, after_keys, scan_format_keys})},
        FailCase{"MissingTargetNotCreated",
                 [](SaveTest& t) { t.edit("targetEdit")->setText(t.path("new/target")); },
                 {MessageAnswer::no},
                 {createQuestion("new/target")},
                 0,
                 output_tab::misc,
                 "targetEdit",
                 joined({source_keys, after_keys, scan_format_keys})},
        FailCase{"WidthWithoutHeight",
                 [](SaveTest& t) { t.edit("widthEdit")->setText("800"); },
                 {},
                 {{"Please enter a correct size", MessageIcon::warning, MessageButtons::ok}},
                 3,
                 output_tab::misc,
                 "heightEdit",
                 joined({source_keys, after_keys, scan_format_keys, target_keys})},
        FailCase{"HeightWithoutWidth",
                 [](SaveTest& t) { t.edit("heightEdit")->setText("480"); },
                 {},
                 {{"Please enter a correct size", MessageIcon::warning, MessageButtons::ok}},
                 3,
                 output_tab::misc,
                 "widthEdit",
                 joined({source_keys, after_keys, scan_format_keys, target_keys})},
        FailCase{
            "EmptyPdfNameWhateverTheFormat",
            [](SaveTest& t) {
                t.edit("pdfNameEdit")->clear();
                t.combo("formatCombo")->setCurrentIndex(10);
            },
            {},
            {{"Please enter the name of the PDF file", MessageIcon::error, MessageButtons::ok}},
            3,
            output_tab::pdf,
            "pdfNameEdit",
            joined({source_keys, after_keys, scan_format_keys, target_keys, size_keys,
                    option_keys})},
        jpegQualityRefused("JpegQualityAbove100", "101"),
        jpegQualityRefused("JpegQualityZero", "0"),
        jpegQualityRefused("JpegQualityNotANumber", "8 5"),
        newFormatQualityRefused("WebpQualityAbove100", "webpQualityEdit",
                                "Please enter a WebP quality from 1 to 100, or leave it empty",
                                output_tab::webp, {}),
        newFormatQualityRefused("AvifQualityAbove100", "avifQualityEdit",
                                "Please enter an AVIF quality from 1 to 100, or leave it empty",
                                output_tab::avif, {"WEBP/quality", "WEBP/lossless"}),
        newFormatQualityRefused("HeicQualityAbove100", "heicQualityEdit",
                                "Please enter a HEIC quality from 1 to 100, or leave it empty",
                                output_tab::heic,
                                {"WEBP/quality", "WEBP/lossless", "AVIF/quality"}),
        speedRefused("AvifSpeedAbove9", "avifSpeedEdit", "10",
                     "Please enter an AVIF speed from 0 to 9, or leave it empty", output_tab::avif,
                     {}),
        speedRefused("HeicSpeedNotANumber", "heicSpeedEdit", "-1",
                     "Please enter a HEIC speed from 0 to 9, or leave it empty", output_tab::heic,
                     {"AVIF/speed"})),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveTest, ACompleteSaveWritesEveryKey) {
    settings("; kept comment\n[FOLDERS]\nmove_path=/old/move\n[PARAMS]\nscan_delay=9\n"
             "reproduce_path_in_move=1\nonly_from_root=1\ndensity=200\n[PROCESS]\nID=77\n");
    openValid();
    edit("sourceEdit")->setText("/photos//in");
    edit("tempPathEdit")->clear();
    check("recurseCheck")->click();
    choose(combo("formatCombo"), 10);
    check("reproducePathCheck")->click();
    check("reproduceFromRootCheck")->click();
    check("adjoinCheck")->click();
    check("tiffCompressCheck")->click();
    combo("tiffCompressionCombo")->setCurrentIndex(3);
    edit("widthEdit")->setText("640");
    edit("heightEdit")->setText("480");
    check("keepProportionsCheck")->click();
    check("onlyShrinkCheck")->click();
    find<QAction>("tooltipsAction")->trigger();
    edit("tiffDpiVEdit")->setText("0");
    edit("tiffDpiHEdit")->setText("4294967295");
    check("tiffBlackCheck")->click();
    edit("pngQualityEdit")->setText("");
    check("pngProgressiveCheck")->click();
    combo("psTypeCombo")->setCurrentIndex(5);
    check("psCompressCheck")->click();
    combo("psCompressionCombo")->setCurrentIndex(-1);
    check("psAdjoinCheck")->click();
    radio("bmp256ColorsRadio")->click();
    check("bmpCompressCheck")->click();
    check("gifProgressiveCheck")->click();
    check("gifCompressCheck")->click();
    check("pdfAdjoinCheck")->click();
    edit("pdfNameEdit")->setText("album 2004");
    edit("pdfDpiEdit")->setText("0");
    edit("jpegQualityEdit")->setText("60");
    edit("webpQualityEdit")->setText("70");
    check("webpLosslessCheck")->click();
    edit("avifQualityEdit")->setText("40");
    edit("avifSpeedEdit")->setText("0");

    ASSERT_TRUE(window->saveSettings());
    EXPECT_TRUE(boxes.shown.empty());

    const std::map<std::string, std::string> expected{
        {"FOLDERS/source", "/photos//in"}, // as typed
        {"FOLDERS/temp_path", temp_shown()},
        {"FOLDERS/move_path", "/old/move"}, // only the move option writes these
        {"FOLDERS/target", (dir / "target").string()},
        {"PARAMS/recurse", "1"},
        {"PARAMS/extract_all", "0"},
        {"PARAMS/reproduce_path_in_move", "1"},
        {"PARAMS/only_from_root", "1"},
        {"PARAMS/delete", "0"},
        {"PARAMS/move", "0"},
        {"PARAMS/scan_delay", "9"}, // only scanning writes it
        {"PARAMS/scan", "0"},
        {"PARAMS/image_type", "10"},
        {"PARAMS/density", "200"},
        {"PARAMS/reproduce_path", "1"},
        {"PARAMS/reproduce_path_from_root", "1"},
        {"PARAMS/reproduce_path_from_source", "0"},
        {"PARAMS/adjoin", "1"},
        {"PARAMS/size", "640x480"},
        {"PARAMS/keep_proportions", "0"},
        {"PARAMS/only_shrink", "1"},
        {"PARAMS/auto_orient", "0"},
        {"PARAMS/strip", "0"},
        {"TIFF/compress", "4"},
        {"TIFF/dpi_v", "0"},
        {"TIFF/dpi_h", "-1"},
        {"TIFF/black", "1"},
        {"MISC/tooltips", "1"},
        {"PNG/quality", "0"},
        {"PNG/progressive", "1"},
        {"PS/ps_type", "5"},
        {"PS/compress", "0"},
        {"PS/ps_compress", "-1"},
        {"PS/adjoin", "1"},
        {"BMP/bmp_type", "1"},
        {"BMP/compress", "0"},
        {"GIF/progressive", "1"},
        {"GIF/compress", "1"},
        {"PDF/adjoin", "1"},
        {"PDF/name", "album 2004"},
        {"PDF/dpi", "72"},
        {"PDF/keep_jpeg", "0"},
        {"JPEG/quality", "60"},
        {"WEBP/quality", "70"},
        {"WEBP/lossless", "1"},
        {"AVIF/quality", "40"},
        {"HEIC/quality", ""}, // empty: the encoder's own
        {"AVIF/speed", "0"},  // the slowest, not none
        {"HEIC/speed", ""},
        {"PARAMS/convert_on_arrival", "0"},
        {"PARAMS/notify", "1"},
        {"PROCESS/ID", "77"}};
    EXPECT_EQ(ini_entries(ini()), expected);
    EXPECT_EQ(read_file(ini()).rfind("; kept comment\n", 0), 0u);
}

// The settings file that ships with the suite, as a fresh install has it: once the user has
// chosen a source and a target folder, the first save goes through for every kind of format,
// with the shipped PDF name kept.
TEST_F(SaveTest, TheShippedSettingsSaveOnceTheFoldersAreChosen) {
    const fs::path shipped = fs::path(PIXAVO_DIST_DIR) / "Pixavo_imgmill.ini";
    const fs::path source = fs::path(PIXAVO_SOURCE_DIR) / "data" / "Pixavo_imgmill.ini";
    ASSERT_EQ(read_file(shipped), read_file(source)) << "the build ships the file as it is";
    struct Format {
        const char* name;
        int index; // -1: the format the shipped file chooses
    };
    const Format formats[] = {{"as shipped", -1}, {"JPEG", 4}, {"TIFF", 10}, {"PDF", 6}};
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        fs::remove_all(dir / "target");
        fs::copy_file(shipped, ini(), fs::copy_options::overwrite_existing);
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "target");
        open();
        show();
        type(edit("sourceEdit"), path("src"));
        type(edit("targetEdit"), path("target"));
        if (format.index >= 0) {
            choose(combo("formatCombo"), format.index);
        }
        boxes.shown.clear();

        EXPECT_TRUE(window->saveSettings());
        EXPECT_TRUE(boxes.shown.empty())
            << boxes.shown.front().message.text.toStdString() << ": no refusal";
        const auto entries = ini_entries(ini());
        EXPECT_EQ(entries.at("PDF/name"), "album");
        EXPECT_EQ(entries.at("FOLDERS/target"), (dir / "target").string());
        if (format.index >= 0) {
            EXPECT_EQ(entries.at("PARAMS/image_type"), std::to_string(format.index));
        }
    }
}

// In a window too small for its panels (a small screen), a refused save scrolls the panel to the
// field it puts the focus in, wherever the field lies in it.
TEST_F(SaveTest, ARefusedSaveInASmallWindowScrollsTheFieldIntoSight) {
    const struct {
        const char* name;
        std::function<void(SaveTest&)> setup;
        const char* focus;
    } cases[] = {
        {"height", [](SaveTest& t) { t.edit("widthEdit")->setText("800"); }, "heightEdit"},
        {"PDF name", [](SaveTest& t) { t.edit("pdfNameEdit")->clear(); }, "pdfNameEdit"},
        {"target", [](SaveTest& t) { t.edit("targetEdit")->clear(); }, "targetEdit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openValid();
        // The room a screen of 1280 by 720 pixels at scale 2 leaves.
        window->resize(620, 340);
        QApplication::processEvents();
        ASSERT_EQ(window->size(), QSize(620, 340)) << "the window can be made that small";
        c.setup(*this);
        EXPECT_FALSE(window->saveSettings());
        QApplication::processEvents();
        QLineEdit* field = edit(c.focus);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->hasFocus());
        // Its whole height and its start, where typing shows.
        const QRect seen = field->visibleRegion().boundingRect();
        EXPECT_EQ(seen.top(), 0);
        EXPECT_EQ(seen.height(), field->height());
        EXPECT_EQ(seen.left(), 0);
    }
}

// An empty JPEG quality field saves none, as an empty value; a number from 1 to 100 is saved as
// its number.
TEST_F(SaveTest, JpegQualityIsSavedEmptyOrAsItsNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"  ", ""}, {"1", "1"}, {"100", "100"}, {" 85 ", "85"}, {"007", "7"}};
    openValid();
    for (const auto& [typed, saved] : cases) {
        SCOPED_TRACE(std::string("typed '") + typed + "'");
        edit("jpegQualityEdit")->setText(typed);
        ASSERT_TRUE(window->saveSettings());
        const auto entries = ini_entries(ini());
        ASSERT_EQ(entries.count("JPEG/quality"), 1u);
        EXPECT_EQ(entries.at("JPEG/quality"), saved);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SaveTest, OutOfRangeValuesAreSavedAsTheControlsHoldThem) {
    // A format number that stays outside the table however many formats it holds.
    settings("[PARAMS]\nimage_type=" + std::to_string(output_formats.size()) +
             "\nscan=1\nscan_delay=-1\nmove=1\n[TIFF]\ncompress=7\n"
             "[BMP]\nbmp_type=5\n[PS]\nps_type=9\n");
    openValid();
    edit("movePathEdit")->setText(path("moved"));
    ASSERT_TRUE(window->saveSettings());
    auto entries = ini_entries(ini());
    EXPECT_EQ(entries["PARAMS/image_type"], "-1") << "no format selected";
    EXPECT_EQ(entries["PARAMS/scan_delay"], "-1") << "shown as 4294967295, stored as read";
    EXPECT_EQ(entries["TIFF/compress"], "0") << "ticked without a compression selected";
    EXPECT_EQ(entries["BMP/bmp_type"], "2") << "no colour depth ticked";
    EXPECT_EQ(entries["PS/ps_type"], "-1");
}

TEST_F(SaveTest, MoveAndScanWriteTheirKeys) {
    // The file starts with the opposite choice and another delay, so the values found later can
    // only come from this save.
    settings("[PARAMS]\nscan_delay=9\nmove=0\ndelete=1\n");
    openValid();
    radio("moveRadio")->click();
    edit("movePathEdit")->setText(path("moved"));
    check("reproduceInMoveCheck")->click();
    check("scanCheck")->click();
    edit("scanDelayEdit")->setText("15");
    // Two empty size fields are accepted; only one filled without the other is refused.
    edit("widthEdit")->clear();
    edit("heightEdit")->clear();
    ASSERT_TRUE(window->saveSettings());
    auto entries = ini_entries(ini());
    EXPECT_EQ(entries["FOLDERS/move_path"], (dir / "moved").string());
    EXPECT_EQ(entries["PARAMS/reproduce_path_in_move"], "1");
    EXPECT_EQ(entries["PARAMS/only_from_root"], "0");
    EXPECT_EQ(entries["PARAMS/move"], "1");
    EXPECT_EQ(entries["PARAMS/delete"], "0");
    EXPECT_EQ(entries["PARAMS/scan"], "1");
    EXPECT_EQ(entries["PARAMS/scan_delay"], "15");
    EXPECT_EQ(entries["PARAMS/size"], "") << "both size fields empty write an empty size";
    EXPECT_EQ(entries.count("PARAMS/size"), 1u);
    EXPECT_EQ(entry_names(dir / "moved"), std::set<std::string>{}) << "the probe file is gone";
    EXPECT_EQ(entry_names(dir / "target"), std::set<std::string>{});
}

// The box that has a scan convert each file as it arrives: loaded as the file says, usable only
// while the scan box is ticked (as the scan delay), saved at the end of the save, and loaded again.
TEST_F(SaveTest, ConvertOnArrivalFollowsTheScanBoxAndIsSavedLast) {
    settings("[PARAMS]\nscan=0\nconvert_on_arrival=1\n");
    openValid();
    QCheckBox* arrival = check("convertOnArrivalCheck");
    EXPECT_EQ(arrival->text(), "Convert each file as soon as it arrives");
    EXPECT_TRUE(arrival->isChecked());
    EXPECT_FALSE(arrival->isEnabled()) << "scanning is off";
    EXPECT_EQ(arrival->parentWidget(), edit("scanDelayEdit")->parentWidget())
        << "on the Behaviour tab, beside the scan delay";

    check("scanCheck")->click();
    EXPECT_TRUE(arrival->isEnabled());
    EXPECT_TRUE(edit("scanDelayEdit")->isEnabled());
    check("scanCheck")->click();
    EXPECT_FALSE(arrival->isEnabled());
    check("scanCheck")->click();

    radio("moveRadio")->click();
    edit("movePathEdit")->setText(path("moved"));
    edit("scanDelayEdit")->setText("60");
    ASSERT_TRUE(window->saveSettings());
    EXPECT_EQ(ini_entries(ini())["PARAMS/convert_on_arrival"], "1");
    EXPECT_EQ(ini_entries(ini())["PARAMS/scan"], "1");

    arrival->click();
    ASSERT_TRUE(window->saveSettings());
    EXPECT_EQ(ini_entries(ini())["PARAMS/convert_on_arrival"], "0");

    settings("[PARAMS]\nscan=1\nscan_delay=60\nconvert_on_arrival=1\n");
    open();
    EXPECT_TRUE(check("convertOnArrivalCheck")->isChecked());
    EXPECT_TRUE(check("convertOnArrivalCheck")->isEnabled());
}

// The box that has a scan tell the desktop what each cycle converted: ticked when the file lacks
// the key, usable only while the scan box is ticked, beside the box for converting on arrival,
// saved at the end of the save.
TEST_F(SaveTest, NotifyIsTickedByDefaultFollowsTheScanBoxAndIsSaved) {
    settings("[PARAMS]\nscan=0\n");
    openValid();
    QCheckBox* notify = check("notifyCheck");
    EXPECT_EQ(notify->text(), "Tell the desktop what each scan converted");
    EXPECT_TRUE(notify->isChecked()) << "on by default";
    EXPECT_FALSE(notify->isEnabled()) << "scanning is off";
    EXPECT_EQ(notify->parentWidget(), check("convertOnArrivalCheck")->parentWidget());

    check("scanCheck")->click();
    EXPECT_TRUE(notify->isEnabled());
    radio("moveRadio")->click();
    edit("movePathEdit")->setText(path("moved"));
    edit("scanDelayEdit")->setText("60");
    notify->click();
    ASSERT_TRUE(window->saveSettings());
    EXPECT_EQ(ini_entries(ini())["PARAMS/notify"], "0");

    settings("[PARAMS]\nscan=1\nscan_delay=60\nnotify=0\n");
    open();
    EXPECT_FALSE(check("notifyCheck")->isChecked());
    EXPECT_TRUE(check("notifyCheck")->isEnabled());
}

TEST_F(SaveTest, YesCreatesTheMissingFoldersLevelByLevelWithSingleSeparators) {
    openValid();
    radio("moveRadio")->click();
    // Repeated separators in the middle of the path: the question repeats them as typed, while the
    // folders and the stored value have single ones.
    edit("movePathEdit")->setText(path("new") + "//move///deep");
    edit("targetEdit")->setText(path("other") + "//deep/target");
    // The move folder is asked about first and the target second, which is also the order of the
    // recorded messages.
    boxes.answer_next({MessageAnswer::yes, MessageAnswer::yes});
    ASSERT_TRUE(window->saveSettings());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].message.text,
              path("new") + "//move///deep does not exists.\n\nDo you want to create it?");
    EXPECT_EQ(boxes.shown[1].message.text,
              path("other") + "//deep/target does not exists.\n\nDo you want to create it?");
    EXPECT_TRUE(fs::is_directory(dir / "new" / "move" / "deep"));
    EXPECT_TRUE(fs::is_directory(dir / "other" / "deep" / "target"));
    auto entries = ini_entries(ini());
    // Compared with a path built level by level, so a doubled separator left in the stored text
    // would fail.
    EXPECT_EQ(entries["FOLDERS/move_path"], (dir / "new" / "move" / "deep").string());
    EXPECT_EQ(entries["FOLDERS/target"], (dir / "other" / "deep" / "target").string());
    EXPECT_TRUE(fs::is_empty(dir / "new" / "move" / "deep"));
}

TEST_F(SaveTest, AFolderThatCannotBeWrittenIsAskedAboutAndSavedOnYes) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder";
    }
    openValid();
    fs::create_directories(dir / "locked");
    // The folder can be read and entered but not written, so the question comes from the missing
    // write permission and not from a missing folder.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    edit("targetEdit")->setText(path("locked"));
    boxes.answer_next({MessageAnswer::yes});
    // Yes accepts the folder as it is: the save succeeds and stores the path even though the
    // folder stays locked.
    EXPECT_TRUE(window->saveSettings());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message.icon, MessageIcon::question);
    EXPECT_EQ(ini_entries(ini())["FOLDERS/target"], (dir / "locked").string());
}

TEST_F(SaveTest, TheDeleteOptionIsConfirmedAtEverySave) {
    openValid();
    radio("deleteRadio")->click();
    // Two saves of the same window show that the first confirmation is not remembered.
    for (int save = 0; save < 2; ++save) {
        // Goes back to the first tab each time, so that index 2 afterwards must come from the save
        // itself.
        inputTabs()->setCurrentIndex(0);
        boxes.answer_next({MessageAnswer::ok});
        ASSERT_TRUE(window->saveSettings());
        EXPECT_EQ(inputTabs()->currentIndex(), 2);
    }
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const auto& shown : boxes.shown) {
        EXPECT_EQ(shown.message.text, deleteQuestion.text);
        EXPECT_EQ(shown.message.icon, MessageIcon::error);
        EXPECT_EQ(shown.message.buttons, MessageButtons::ok_cancel);
    }
    auto entries = ini_entries(ini());
    EXPECT_EQ(entries["PARAMS/delete"], "1");
    EXPECT_EQ(entries["PARAMS/move"], "0");

    // Cancel: nothing after the first keys changes, the focus stays where it was.
    settings("[PARAMS]\ndelete=0\nmove=0\n");
    // A field unrelated to the delete option, so any focus change made by the cancelled save would
    // show.
    edit("widthEdit")->setFocus();
    boxes.answer_next({MessageAnswer::cancel});
    EXPECT_FALSE(window->saveSettings());
    entries = ini_entries(ini());
    // The delete button is still chosen in the window, yet the file keeps 0: the question comes
    // before the move and delete keys are written.
    EXPECT_EQ(entries["PARAMS/delete"], "0");
    EXPECT_EQ(entries.count("PDF/name"), 0u);
    EXPECT_EQ(window->focusWidget(), edit("widthEdit"));
}

// The PDF tab's box for pages that keep their JPEG data: loaded from its key, shown on the PDF
// tab with a tooltip, saved as 0 or 1 after every other key, and not saved by a refused save.
TEST_F(SaveTest, TheKeepJpegBoxIsLoadedShownAndSavedLast) {
    struct Case {
        const char* before;
        bool click;
        bool ticked; // after loading
        const char* saved;
    };
    const Case cases[] = {
        {"", false, false, "0"},
        {"[PDF]\nkeep_jpeg=1\n", false, true, "1"},
        {"[PDF]\nkeep_jpeg=7\n", true, true, "0"},
        {"[PDF]\nkeep_jpeg=0\n", true, false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        settings(std::string(c.before) + "[MISC]\ntooltips=1\n");
        openValid();
        QCheckBox* box = check("pdfKeepJpegCheck");
        EXPECT_EQ(box->text(), "Keep the JPEG data (no loss, small files)");
        EXPECT_EQ(box->isChecked(), c.ticked);
        EXPECT_FALSE(box->toolTip().isEmpty());
        outputTabs()->setCurrentIndex(output_tab::pdf);
        EXPECT_TRUE(box->isVisible());
        outputTabs()->setCurrentIndex(output_tab::misc);
        EXPECT_FALSE(box->isVisible());
        if (c.click) {
            box->click();
        }
        ASSERT_TRUE(window->saveSettings());
        EXPECT_EQ(ini_entries(ini())["PDF/keep_jpeg"], c.saved);
        const std::string text = read_file(ini());
        if (std::string(c.before).empty()) {
            // Written after the older keys, in its section after the resolution; the JPEG
            // section, new to the file, comes after the PDF one, and the sections of the WebP,
            // AVIF and HEIC options, saved after it, come last.
            EXPECT_TRUE(text.ends_with("dpi=72\nkeep_jpeg=0\n\n[JPEG]\nquality=\n\n[WEBP]\n"
                                       "quality=\nlossless=0\n\n[AVIF]\nquality=\nspeed=\n\n"
                                       "[HEIC]\nquality=\nspeed=\n"))
                << text;
        }
        fs::remove(ini());
    }

    // A save refused at the PDF name writes no box.
    openValid();
    check("pdfKeepJpegCheck")->click();
    edit("pdfNameEdit")->clear();
    boxes.answer_next({MessageAnswer::ok});
    EXPECT_FALSE(window->saveSettings());
    EXPECT_EQ(ini_entries(ini()).count("PDF/keep_jpeg"), 0u);
}

TEST_F(SaveTest, SaveAndQuitClosesOnlyOnSuccess) {
    openValid();
    edit("pdfNameEdit")->clear();
    // The empty PDF name refuses the save, so the button must leave the window open for the
    // correction that follows.
    button("saveButton")->click();
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(boxes.shown.size(), 1u);
    edit("pdfNameEdit")->setText("all");
    button("saveButton")->click();
    EXPECT_FALSE(window->isVisible());
    // The window ends as an accepted dialog, which tells a save apart from a cancelled window.
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(ini_entries(ini())["PDF/name"], "all");
}

// A settings file that cannot be written: the save stops at its first write with a message naming
// the file and the system's reason, and the window stays open on what the user chose.
struct UnwritableCase {
    const char* name;
    // Makes the settings file (holding `content`) impossible to write; false when this machine
    // cannot build the case.
    std::function<bool(SaveTest&, const std::string& content)> setup;
    // The last line of the message, after the file's path and a colon.
    const char* reason;
};

// Lets GoogleTest print the case by its name, as for the refused saves.
void PrintTo(const UnwritableCase& c, std::ostream* out) {
    *out << c.name;
}

class UnwritableSettings : public SaveTest, public ::testing::WithParamInterface<UnwritableCase> {
public:
    // The mount has to go before the fixture is destroyed, because a folder that is a mount point
    // cannot be removed. MNT_DETACH lets go of it even while something in it is still open.
    void TearDown() override {
        SaveTest::TearDown();
        if (mounted) {
            ::umount2(install().c_str(), MNT_DETACH);
        }
    }
    // Set only after a successful mount, so that TearDown does not try to unmount a folder that
    // was never mounted.
    bool mounted = false;
};

TEST_P(UnwritableSettings, StopTheSaveWithTheFileAndTheReason) {
    // The file says that sources are deleted, and the user then turns this off. A failure kept
    // quiet would leave the deletion active against that choice, which is why the message matters.
    const std::string before = "[PARAMS]\ndelete=1\nmove=0\n";
    // The obstacle is in place before the window opens, so the window loads its settings from the
    // same file it later fails to write.
    if (!GetParam().setup(*this, before)) {
        GTEST_SKIP() << "this machine cannot build the case";
    }
    openValid();
    radio("nothingRadio")->click(); // delete no more
    button("saveButton")->click();

    EXPECT_TRUE(window->isVisible()) << "a failed save does not close the window";
    ASSERT_EQ(boxes.shown.size(), 1u);
    const Message& said = boxes.shown[0].message;
    EXPECT_EQ(said.caption, "Pixavo_imgmill");
    EXPECT_EQ(said.icon, MessageIcon::error);
    EXPECT_EQ(said.buttons, MessageButtons::ok);
    EXPECT_EQ(said.text.toStdString(),
              "The settings could not be saved in " + ini().string() + ":\n" + GetParam().reason);
    // In the folder case there is no content to compare. In the others the old settings must be
    // whole: a failed write may not leave a shortened file.
    if (fs::is_regular_file(ini())) {
        EXPECT_EQ(read_file(ini()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnwritableSettings,
    ::testing::Values(
        UnwritableCase{"read-only",
                       [](SaveTest& t, const std::string& content) {
                           // The content goes in first, while the file can still be written.
                           t.settings(content);
                           // This case has no exception for root: the refusal is expected from the
                           // file's mode alone, even for a user whom the system would let write.
                           fs::permissions(t.ini(), fs::perms::owner_read | fs::perms::group_read |
                                                        fs::perms::others_read);
                           return true;
                       },
                       "the file is read-only"},
        UnwritableCase{"a folder in its place",
                       [](SaveTest& t, const std::string&) {
                           // A folder has no content, so the text passed in is not used.
                           fs::create_directories(t.ini());
                           return true;
                       },
                       "Is a directory"},
        UnwritableCase{"full disk",
                       [](SaveTest& t, const std::string& content) {
                           // The downcast holds because this suite's test passes itself to setup;
                           // a plain SaveTest must not be handed in.
                           auto& self = static_cast<UnwritableSettings&>(t);
                           // Mounting needs root, so other users stop at the first condition
                           // without trying. A refused mount also returns false, and the test is
                           // skipped.
                           if (::geteuid() != 0 ||
                               ::mount("tmpfs", t.install().c_str(), "tmpfs", 0, "size=64k") != 0) {
                               return false;
                           }
                           // Noted right after the mount, so that TearDown undoes it even if a
                           // later step fails.
                           self.mounted = true;
                           // Written after the mount, which hides what the folder held before, and
                           // ahead of the filler, while there is still room.
                           t.settings(content);
                           // Fills what is left, so that no new copy of the file fits.
                           std::ofstream filler(t.install() / "filler", std::ios::binary);
                           const std::string block(4096, 'x');
                           // The loop ends at the first write that fails. The mount holds 64k, or
                           // 16 blocks of 4096 bytes, so that comes quickly.
                           while (filler.write(block.data(), block.size())) {
                           }
                           return true;
                       },
                       "No space left on device"}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in test names, so "full disk"
        // becomes "full_disk".
        std::string name = info.param.name;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

} // namespace
} // namespace pixavo::testing
