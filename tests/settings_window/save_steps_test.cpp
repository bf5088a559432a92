// The save's steps without a window: the values as the window would hold them, a real settings
// file in a temporary folder, and the user played at the notices.
#include "model/save_settings.h"
#include "model/save_steps.h"
#include "profile.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;

// What a save asked of the window.
class RecordedView final : public SaveView {
public:
    // The panels and the field stay unset until the save asks for them, so a test can tell "no tab
    // was chosen" from a given tab. A later call overwrites an earlier one.
    void select_input_panel(InputPanel panel) override { input_panel = panel; }
    void select_output_panel(OutputPanel panel) override { output_panel = panel; }
    // Keeps the address of the key, not a copy: the tests compare it with the address of a
    // settings constant, so the save has to hand on that same object.
    void focus_field(const settings::Key& key, FieldPart part) override {
        focused = &key;
        focused_part = part;
    }
    // Plays the user. The kind is recorded before an answer is picked, so a notice counts even
    // when no answer is queued. Each notice uses up one answer: with answers {false}, the first
    // notice gets false and a second one true.
    bool tell(const SaveNotice& notice) override {
        notices.push_back(notice.kind);
        if (answers.empty()) {
            return true;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<bool> answers; // for the questions; yes or OK when none is left
    std::vector<SaveNoticeKind> notices;
    std::optional<InputPanel> input_panel;
    std::optional<OutputPanel> output_panel;
    const settings::Key* focused = nullptr;
    FieldPart focused_part = FieldPart::only;
};

// googletest builds a new fixture for each test, so a test starts with its own values and an empty
// record. It then alters `values`, calls save() and reads the file back through written() or
// load_profile().
struct SaveStepsTest : ::testing::Test {
    // Values that pass every check.
    void SetUp() override {
        // The move folder has to exist, or a save that moves would ask whether to create it, as
        // MoveFolderNotCreated shows. The source folder is only named here, not created, and a
        // valid save still passes without a notice.
        fs::create_directories(dir.path() / "target");
        fs::create_directories(dir.path() / "moved");
        values[settings::source].text = (dir.path() / "src").string();
        values[settings::target].text = (dir.path() / "target").string();
        values[settings::pdf_name].text = "all";
        values[settings::image_type].index = 7;
    }
    // Works on whatever `values` and `view` hold at the time, and can be called again in one test:
    // the second call then meets the file the first one left. "/tmp/" is what ends up under
    // temp_path.
    bool save() { return save_settings(values, file(), "/tmp/", view); }
    fs::path file() const { return dir.path() / "Pixavo_imgmill.ini"; }
    // Reads the file afresh at each call, so it reports what was really stored. A key with an
    // empty value, such as "speed=", counts as written; only a missing key gives false.
    bool written(const settings::Key& key) const {
        return load_profile(file()).value(key.section, key.name).has_value();
    }

    testing::TempDir dir;
    SettingsValues values;
    RecordedView view;
};

TEST_F(SaveStepsTest, AValidSaveWritesEveryKeyTheWindowSavesExceptThoseOfOtherChoices) {
    EXPECT_TRUE(save());
    EXPECT_TRUE(view.notices.empty());
    // Written only with the move option, or only while scanning.
    const std::set<const settings::Key*> of_other_choices{
        &settings::move_path, &settings::reproduce_path_in_move, &settings::only_from_root,
        &settings::only_from_source, &settings::scan_delay};
    // Going through the whole table means that a key added to it is checked here too: it must be
    // written, be marked Saved::never or be listed above.
    for (const settings::Key& key : settings::table) {
        SCOPED_TRACE(std::string(key.section) + "/" + std::string(key.name));
        // The set holds addresses, so `key` must be a reference into the table; a copy would have
        // another address and match nothing.
        const bool saved = key.saved != settings::Saved::never && !of_other_choices.contains(&key);
        EXPECT_EQ(written(key), saved);
    }
    const IniDocument doc = load_profile(file());
    EXPECT_EQ(doc.value("FOLDERS", "temp_path"), "/tmp/");
    EXPECT_EQ(doc.value("PARAMS", "image_type"), "7");
    EXPECT_EQ(doc.value("PDF", "dpi"), "72");
}

// An encoder speed of 0 is a speed, not none: 0 to 9 are saved as written, an empty field as
// an empty value.
TEST_F(SaveStepsTest, EncoderSpeedsFrom0To9AreSaved) {
    // Both rounds save into the same file. The first turns " 9 " into "9", so spaces around a
    // number are dropped. The second saves an empty AVIF speed over the stored 0, and the key must
    // then be there with an empty value rather than be missing or keep its 0.
    for (const auto& [avif, heic, saved_avif, saved_heic] :
         {std::tuple{"0", " 9 ", "0", "9"}, std::tuple{"", "3", "", "3"}}) {
        SCOPED_TRACE(std::string(avif) + "/" + heic);
        values[settings::avif_speed].text = avif;
        values[settings::heic_speed].text = heic;
        EXPECT_TRUE(save());
        EXPECT_TRUE(view.notices.empty());
        const IniDocument doc = load_profile(file());
        EXPECT_EQ(doc.value("AVIF", "speed"), saved_avif);
        EXPECT_EQ(doc.value("HEIC", "speed"), saved_heic);
    }
}

// Every key the window saves is written by a step, and no other.
TEST(SaveSteps, WriteEveryKeyTheWindowSavesAndNoOther) {
    // No save runs here: the set gathers the keys the steps declare, so it also has those that
    // depend on a choice, such as scan_delay. Being a set, it counts a key once even if two steps
    // write it.
    std::set<const settings::Key*> written;
    for (const SaveStep& step : save_steps()) {
        for (const StepWrite& write : step.writes) {
            written.insert(write.key);
        }
    }
    for (const settings::Key& key : settings::table) {
        // Equality checks both directions: a saved key without a step fails, and so does a step
        // that writes a key marked Saved::never.
        EXPECT_EQ(written.contains(&key), key.saved != settings::Saved::never)
            << key.section << "/" << key.name;
    }
}

// One way to have a save refused, and the trace it should leave: `setup` spoils valid values,
// `answers` feeds the notices, and the other fields are what the view and the file must show. The
// cases fill the fields by position, so their order can't change here alone.
struct RefusalCase {
    const char* name;
    std::function<void(SettingsValues&, const fs::path& dir)> setup;
    // Left empty for a notice that only informs: it is then answered with true, and the save must
    // still stop. The two questions, create_folder and confirm_delete, need a false.
    std::deque<bool> answers;
    std::vector<SaveNoticeKind> notices;
    std::optional<InputPanel> input_panel;
    std::optional<OutputPanel> output_panel;
    const settings::Key* focused;
    FieldPart part;
    const settings::Key* last_written; // the last key of the steps before the refusal
    // Must be set in each case, as the test dereferences it without a check.
    const settings::Key* not_written;  // a key of the refused step or a later one
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase. Without it a failure would print the bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

// SetUp() has filled in the valid values before the test body runs, so a case only needs to state
// what it breaks.
class Refusal : public SaveStepsTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, GivesItsNoticeTabAndFieldAndWritesNoLaterKey) {
    const RefusalCase& c = GetParam();
    c.setup(values, dir.path());
    view.answers = c.answers;
    EXPECT_FALSE(save());
    EXPECT_EQ(view.notices, c.notices);
    EXPECT_EQ(view.input_panel, c.input_panel);
    EXPECT_EQ(view.output_panel, c.output_panel);
    EXPECT_EQ(view.focused, c.focused);
    if (c.focused != nullptr) {
        EXPECT_EQ(view.focused_part, c.part);
    }
    // Steps write as they go and a refusal doesn't undo them, so the keys of earlier steps are in
    // the file although save() returned false.
    if (c.last_written != nullptr) {
        EXPECT_TRUE(written(*c.last_written));
    }
    EXPECT_FALSE(written(*c.not_written));
}

using Notice = SaveNoticeKind;
namespace s = settings;

void move_to(SettingsValues& v, const std::string& folder) {
    v.set_after(AfterConversion::move);
    v[s::move_path].text = folder;
}

// last_written and not_written close in on the refusing step from both sides. With a width of 800
// and no height, tiff_compress is in the file, size is not, and the focus goes to the empty half,
// the height. The function at the end names each test after its case, so the names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, Refusal,
    ::testing::Values(
        RefusalCase{"NoSource",
                    [](SettingsValues& v, const fs::path&) { v[s::source].text = ""; },
                    {},
                    {Notice::no_source},
                    InputPanel::paths,
                    std::nullopt,
                    &s::source,
                    FieldPart::only,
                    nullptr,
                    &s::source},
        RefusalCase{"NoMoveFolder",
                    [](SettingsValues& v, const fs::path&) { move_to(v, ""); },
                    {},
                    {Notice::no_move_path},
                    std::nullopt,
                    std::nullopt,
                    &s::move_path,
                    FieldPart::only,
                    &s::extract_all,
                    &s::move},
        RefusalCase{
            "MoveFolderNotCreated",
            [](SettingsValues& v, const fs::path& dir) { move_to(v, (dir / "new").string()); },
            {false},
            {Notice::create_folder},
            std::nullopt,
            std::nullopt,
            &s::move_path,
            FieldPart::only,
            &s::extract_all,
            &s::move_path},
        RefusalCase{
            "DeleteNotConfirmed",
            [](SettingsValues& v, const fs::path&) { v.set_after(AfterConversion::delete_source); },
            {false},
            {Notice::confirm_delete},
            InputPanel::after_conversion,
            std::nullopt,
            nullptr,
            FieldPart::only,
            &s::extract_all,
            &s::delete_source},
        RefusalCase{"ScanWithoutMove",
                    [](SettingsValues& v, const fs::path&) { v[s::scan].ticked = true; },
                    {},
                    {Notice::scan_without_move},
                    InputPanel::after_conversion,
                    std::nullopt,
                    nullptr,
                    FieldPart::only,
                    &s::move,
                    &s::scan},
        RefusalCase{"ScanWithoutDelay",
                    [](SettingsValues& v, const fs::path& dir) {
                        // This folder exists, so the move step passes and leaves move_path in the
                        // file; the refusal then comes from the scan step alone.
                        move_to(v, (dir / "moved").string());
                        v[s::scan].ticked = true;
                        // A delay of 0 counts as no delay: with scanning on, the save stops with
                        // no_scan_delay before it writes `scan`.
                        v[s::scan_delay].text = "0";
                    },
                    {},
                    {Notice::no_scan_delay},
                    InputPanel::behaviour,
                    std::nullopt,
                    &s::scan_delay,
                    FieldPart::only,
                    &s::move_path,
                    &s::scan},
        RefusalCase{"NoTarget",
                    [](SettingsValues& v, const fs::path&) { v[s::target].text = ""; },
                    {},
                    {Notice::no_target},
                    InputPanel::paths,
                    std::nullopt,
                    &s::target,
                    FieldPart::only,
                    &s::image_type,
                    &s::target},
        RefusalCase{"OnlyAWidth",
                    [](SettingsValues& v, const fs::path&) { v.width = "800"; },
                    {},
                    {Notice::bad_size},
                    std::nullopt,
                    std::nullopt,
                    &s::size,
                    FieldPart::height,
                    &s::tiff_compress,
                    &s::size},
        RefusalCase{"OnlyAHeight",
                    [](SettingsValues& v, const fs::path&) { v.height = "600"; },
                    {},
                    {Notice::bad_size},
                    std::nullopt,
                    std::nullopt,
                    &s::size,
                    FieldPart::width,
                    &s::tiff_compress,
                    &s::size},
        RefusalCase{"NoPdfName",
                    [](SettingsValues& v, const fs::path&) { v[s::pdf_name].text = ""; },
                    {},
                    {Notice::no_pdf_name},
                    std::nullopt,
                    OutputPanel::pdf,
                    &s::pdf_name,
                    FieldPart::only,
                    &s::pdf_adjoin,
                    &s::pdf_name},
        RefusalCase{"JpegQualityBeyond100",
                    [](SettingsValues& v, const fs::path&) { v[s::jpeg_quality].text = "101"; },
                    {},
                    {Notice::bad_jpeg_quality},
                    std::nullopt,
                    OutputPanel::jpeg,
                    &s::jpeg_quality,
                    FieldPart::only,
                    &s::strip,
                    &s::jpeg_quality},
        // The WebP quality is refused before its lossless box is written; AVIF and HEIC after
        // the options saved before them.
        RefusalCase{"WebpQualityBeyond100",
                    [](SettingsValues& v, const fs::path&) { v[s::webp_quality].text = "101"; },
                    {},
                    {Notice::bad_webp_quality},
                    std::nullopt,
                    OutputPanel::webp,
                    &s::webp_quality,
                    FieldPart::only,
                    &s::pdf_keep_jpeg,
                    &s::webp_lossless},
        RefusalCase{"AvifQualityBeyond100",
                    [](SettingsValues& v, const fs::path&) { v[s::avif_quality].text = "101"; },
                    {},
                    {Notice::bad_avif_quality},
                    std::nullopt,
                    OutputPanel::avif,
                    &s::avif_quality,
                    FieldPart::only,
                    &s::webp_lossless,
                    &s::heic_quality},
        RefusalCase{"HeicQualityBeyond100",
                    [](SettingsValues& v, const fs::path&) { v[s::heic_quality].text = "101"; },
                    {},
                    {Notice::bad_heic_quality},
                    std::nullopt,
                    OutputPanel::heic,
                    &s::heic_quality,
                    FieldPart::only,
                    &s::avif_quality,
                    &s::heic_quality},
        // The encoder speeds take 0 to 9; a number beyond, or a text that is no number (a minus
        // sign, a word), is refused after every older key.
        RefusalCase{"AvifSpeedBeyond9",
                    [](SettingsValues& v, const fs::path&) { v[s::avif_speed].text = "10"; },
                    {},
                    {Notice::bad_avif_speed},
                    std::nullopt,
                    OutputPanel::avif,
                    &s::avif_speed,
                    FieldPart::only,
                    &s::reproduce_path_from_source,
                    &s::heic_speed},
        RefusalCase{"AvifSpeedNegative",
                    [](SettingsValues& v, const fs::path&) { v[s::avif_speed].text = "-1"; },
                    {},
                    {Notice::bad_avif_speed},
                    std::nullopt,
                    OutputPanel::avif,
                    &s::avif_speed,
                    FieldPart::only,
                    &s::heic_quality,
                    &s::avif_speed},
        RefusalCase{"HeicSpeedNotANumber",
                    [](SettingsValues& v, const fs::path&) { v[s::heic_speed].text = "fast"; },
                    {},
                    {Notice::bad_heic_speed},
                    std::nullopt,
                    OutputPanel::heic,
                    &s::heic_speed,
                    FieldPart::only,
                    &s::avif_speed,
                    &s::heic_speed}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

} // namespace
} // namespace pixavo
