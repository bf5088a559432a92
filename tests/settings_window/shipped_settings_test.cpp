// The settings file the suite ships and the help's list of the settings, held against the settings
// table: both are written by hand, so a key added to the table must be added to them too.
#include "profile.h"
#include "settings_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace pixavo {
namespace {

namespace fs = std::filesystem;

const fs::path data_folder = fs::path(PIXAVO_SOURCE_DIR) / "data";

// "SECTION/key"
std::string full_name(const settings::Key& key) {
    return std::string(key.section) + "/" + std::string(key.name);
}

// The values the suite ships on purpose instead of a default.
const std::map<std::string, std::string> shipped_choices{
    {"PDF/name", "album"},      // so that a fresh install's first save goes through
    {"PARAMS/image_type", "7"}, // PNG
    {"BMP/bmp_type", "2"},      // 16 million colours
    {"MISC/tooltips", "1"},     // the tooltips shown
    {"PROCESS/ID", ""},         // no scanning converter, as the converter writes it at every start
};

// The values that read as a key's defaults: the one the converter takes and the one the window
// shows (they differ for some keys), as the file writes them. A key that neither reads is written
// as 0 or empty.
std::set<std::string> default_values(const settings::Key& key) {
    using settings::Kind;
    switch (key.kind) {
    case Kind::text:
    case Kind::folder:
    case Kind::size:
    case Kind::optional_number:
        return {""};
    case Kind::flag:
    case Kind::number:
    case Kind::list:
    case Kind::switched_list:
        break;
    }
    std::set<std::string> values;
    for (const settings::Default& taken : {key.converter, key.window}) {
        if (taken.read) {
            values.insert(std::to_string(taken.number));
        }
    }
    if (values.empty()) {
        values.insert("0");
    }
    return values;
}

TEST(ShippedSettings, HoldEveryKeyOfTheTableWithItsDefaultOrAShippedChoice) {
    const IniDocument shipped = load_profile(data_folder / "Pixavo_imgmill.ini");
    for (const settings::Key& key : settings::table) {
        SCOPED_TRACE(full_name(key));
        const auto value = shipped.value(key.section, key.name);
        ASSERT_TRUE(value.has_value()) << "missing from the shipped settings";
        if (const auto choice = shipped_choices.find(full_name(key));
            choice != shipped_choices.end()) {
            EXPECT_EQ(*value, choice->second);
        } else {
            const std::set<std::string> defaults = default_values(key);
            EXPECT_TRUE(defaults.contains(*value)) << "shipped as \"" << *value << '"';
        }
    }
}

// Names compare without regard to case, as the file's reader takes them.
bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

TEST(ShippedSettings, HoldNoKeyThatTheTableLacks) {
    const IniDocument shipped = load_profile(data_folder / "Pixavo_imgmill.ini");
    std::set<std::string_view> sections;
    for (const settings::Key& key : settings::table) {
        sections.insert(key.section);
    }
    for (const std::string_view section : sections) {
        for (const auto& [name, value] : shipped.section_values(section)) {
            const bool known =
                std::any_of(std::begin(settings::table), std::end(settings::table),
                            [&](const settings::Key& key) {
                                return key.section == section && same_name(key.name, name);
                            });
            EXPECT_TRUE(known) << section << "/" << name;
        }
    }
}

// The help's table of the settings file, from its heading to the next one.
std::string help_settings_list() {
    std::ifstream in(data_folder / "Pixavoe_imgmill.html");
    std::stringstream text;
    text << in.rdbuf();
    const std::string help = text.str();
    const auto start = help.find("<h2 id=\"settings-file\">");
    if (start == std::string::npos) {
        return {};
    }
    const auto end = help.find("<h2", start + 1);
    return help.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(HelpSettingsList, NamesEveryKeyOfTheTableOnceAndNoOther) {
    const std::string list = help_settings_list();
    ASSERT_FALSE(list.empty()) << "the help has no list of the settings";
    std::size_t rows = 0;
    for (auto at = list.find("<tr><td>["); at != std::string::npos;
         at = list.find("<tr><td>[", at + 1)) {
        ++rows;
    }
    for (const settings::Key& key : settings::table) {
        const std::string row = "<tr><td>[" + std::string(key.section) + "]</td><td><code>" +
                                std::string(key.name) + "</code></td>";
        EXPECT_NE(list.find(row), std::string::npos) << full_name(key);
    }
    EXPECT_EQ(rows, settings::key_count);
}

} // namespace
} // namespace pixavo
