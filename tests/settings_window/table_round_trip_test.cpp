// The settings window over every row of the settings table: a file's values come back unchanged
// from a load and a save, absent keys give the window's defaults, and numbers outside a list are
// saved as the list's "none".
#include "settings_table.h"
#include "window_fixture.h"

#include <QAction>

namespace pixavo::testing {
namespace {

using settings::Key;
using settings::Kind;

std::string name_of(const Key& key) {
    return std::string(key.section) + "/" + std::string(key.name);
}

bool window_saves(const Key& key) {
    return key.window.read && key.saved != settings::Saved::never;
}

class TableRoundTrip : public WindowTest {
public:
    // A settings file holding `values` ("SECTION/key" -> value).
    void settings_file(const std::map<std::string, std::string>& values) {
        std::string text;
        std::map<std::string, std::string> by_section;
        for (const auto& [name, value] : values) {
            const auto slash = name.find('/');
            by_section[name.substr(0, slash)] += name.substr(slash + 1) + "=" + value + "\n";
        }
        for (const auto& [name, keys] : by_section) {
            text += "[" + name + "]\n" + keys;
        }
        settings(text);
    }

    // Opens the window on the file and saves at once, answering every question with yes or OK.
    void open_and_save() {
        open();
        boxes.answer_next({MessageAnswer::ok});
        ASSERT_TRUE(window->saveSettings());
    }
};

// A value of a key other than the window's default, that the window keeps as it is.
std::string changed_value(const Key& key, const TableRoundTrip& t) {
    switch (key.kind) {
    case Kind::flag:
        return key.window.number == 0 ? "1" : "0";
    case Kind::number:
        return "-5"; // shown as 4294967291
    case Kind::optional_number:
        return std::to_string(key.most); // within its limits, which a save checks
    case Kind::list:
    case Kind::switched_list:
        return std::to_string(settings::list_value(key, static_cast<int>(key.labels.size()) - 1));
    case Kind::size:
        return "640x480";
    case Kind::text:
        return "some name";
    case Kind::folder:
        return (t.dir / std::string(key.name)).string();
    }
    return {};
}

// Every key the window saves, away from its default, goes through the window unchanged.
TEST_F(TableRoundTrip, EveryKeyComesBackFromALoadAndASave) {
    std::map<std::string, std::string> file;
    for (const Key& key : settings::table) {
        if (window_saves(key)) {
            file[name_of(key)] = changed_value(key, *this);
        }
    }
    // Scanning needs the move option, which wins over the delete option.
    file[name_of(settings::move)] = "1";
    file[name_of(settings::delete_source)] = "0";
    file[name_of(settings::scan)] = "1";
    for (const Key* folder :
         {&settings::source, &settings::temp_path, &settings::move_path, &settings::target}) {
        fs::create_directories(file[name_of(*folder)]);
    }
    // Keys the window does not save stay as they are.
    file[name_of(settings::density)] = "300";
    file[name_of(settings::process_id)] = "77";
    settings_file(file);

    open_and_save();

    std::map<std::string, std::string> expected = file;
    expected[name_of(settings::extract_all)] = "0"; // no program acts on it
    EXPECT_EQ(ini_entries(ini()), expected);
    EXPECT_TRUE(boxes.shown.empty());
}

// Absent keys: the window shows its defaults and saves them.
TEST_F(TableRoundTrip, AbsentKeysSaveTheWindowDefaults) {
    fs::create_directories(dir / "target");
    settings_file({{"FOLDERS/source", "/in"},
                   {"FOLDERS/target", (dir / "target").string()},
                   {"PDF/name", "all"}});
    open_and_save();

    const auto saved = ini_entries(ini());
    for (const Key& key : settings::table) {
        if (!window_saves(key) || key.kind == Kind::text || key.kind == Kind::folder) {
            continue;
        }
        SCOPED_TRACE(name_of(key));
        const auto found = saved.find(name_of(key));
        if (key.saved == settings::Saved::plainly) {
            EXPECT_NE(found, saved.end());
        }
        if (found != saved.end()) {
            // A size and an optional number show none as empty fields, saved as empty values.
            const bool none_is_empty = key.kind == Kind::size || key.kind == Kind::optional_number;
            EXPECT_EQ(found->second,
                      none_is_empty ? std::string() : std::to_string(key.window.number));
        }
    }
    EXPECT_EQ(saved.count(name_of(settings::scan_delay)), 0u) << "written only when scanning";
    EXPECT_EQ(saved.count(name_of(settings::move_path)), 0u) << "written only with the move option";
}

// Numbers outside a list leave it without selection, which the save writes as the list's none:
// -1 for the lists, the last entry for the radio buttons, no compression for the switched list.
TEST_F(TableRoundTrip, NumbersOutsideAListAreSavedAsItsNone) {
    for (const int side : {-1, +1}) {
        std::map<std::string, std::string> file{{"FOLDERS/source", "/in"},
                                                {"FOLDERS/target", (dir / "target").string()},
                                                {"PDF/name", "all"}};
        fs::create_directories(dir / "target");
        std::vector<const Key*> lists;
        for (const Key& key : settings::table) {
            if (window_saves(key) && (key.kind == Kind::list || key.kind == Kind::switched_list)) {
                lists.push_back(&key);
                const int count = static_cast<int>(key.labels.size());
                // Below a switched list lies its "off"; go further down.
                const int below = key.first_value - (key.kind == Kind::switched_list ? 7 : 1);
                file[name_of(key)] = std::to_string(side < 0 ? below : key.first_value + count);
            }
        }
        settings_file(file);
        open_and_save();
        const auto saved = ini_entries(ini());
        for (const Key* key : lists) {
            SCOPED_TRACE(name_of(*key) + " at " + file[name_of(*key)]);
            EXPECT_EQ(saved.at(name_of(*key)),
                      std::to_string(key->kind == Kind::switched_list ? 0 : key->unselected));
        }
        EXPECT_EQ(saved.at("BMP/bmp_type"), "2");
        EXPECT_EQ(saved.at("PARAMS/image_type"), "-1");
        window.reset();
    }
}

// Each TIFF compression entry is stored one above its place in the list, and 0 is none.
TEST_F(TableRoundTrip, TiffCompressionShowsAndSavesEachEntry) {
    fs::create_directories(dir / "target");
    for (int stored = 0; stored <= static_cast<int>(settings::tiff_compress.labels.size());
         ++stored) {
        SCOPED_TRACE(stored);
        settings_file({{"FOLDERS/source", "/in"},
                       {"FOLDERS/target", (dir / "target").string()},
                       {"PDF/name", "all"},
                       {"TIFF/compress", std::to_string(stored)}});
        open();
        QComboBox* list = combo("tiffCompressionCombo");
        EXPECT_EQ(check("tiffCompressCheck")->isChecked(), stored != 0);
        EXPECT_EQ(list->isEnabled(), stored != 0);
        EXPECT_EQ(list->currentIndex(), stored == 0 ? 0 : stored - 1);
        if (stored != 0) {
            EXPECT_EQ(list->currentText().toStdString(),
                      settings::tiff_compress.labels[static_cast<std::size_t>(stored - 1)]);
        }
        ASSERT_TRUE(window->saveSettings());
        EXPECT_EQ(ini_entries(ini()).at("TIFF/compress"), std::to_string(stored));
        window.reset();
    }
}

} // namespace
} // namespace pixavo::testing
