// The declared settings table: one row per key, lists whose stored numbers and entries agree, and
// the defaults each program reads.
#include "settings_access.h"
#include "settings_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <set>
#include <string>
#include <utility>

namespace pixavo::settings {
namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char may have.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Joins section and name, as in "TIFF/compress"; the section is needed because a name such as
// "quality" or "speed" may stand in several sections.
std::string name_of(const Key& key) {
    return std::string(key.section) + "/" + std::string(key.name);
}

bool is_list(const Key& key) {
    return key.kind == Kind::list || key.kind == Kind::switched_list;
}

// Found while compiling; a name without a row does not compile.
static_assert(&settings::key("TIFF", "compress") == &tiff_compress);
// Addresses are compared, not contents: the lookup by name has to yield the very object that the
// named constant refers to, not an equal copy.
static_assert(&settings::key("PARAMS", "delete") == &delete_source);
static_assert(index_of(settings::key("FOLDERS", "source")) == 0);

TEST(SettingsTable, HoldsEachKeyOnce) {
    std::set<std::string> seen;
    for (const Key& key : table) {
        // The settings file matches names without regard to case.
        EXPECT_TRUE(seen.insert(lower(name_of(key))).second) << name_of(key);
        // index_of must give the position of the row in the table; a key that was a copy of its
        // row would fail here.
        EXPECT_EQ(&table[index_of(key)], &key);
    }
    EXPECT_EQ(seen.size(), key_count);
    EXPECT_EQ(&tiff_compress, &table[index_of(tiff_compress)]);
    EXPECT_EQ(tiff_compress.section, "TIFF");
    EXPECT_EQ(delete_source.name, "delete");
}

TEST(SettingsTable, ListsHaveEntriesAndOtherKeysNone) {
    for (const Key& key : table) {
        SCOPED_TRACE(name_of(key));
        // Compares both ways: a list without labels fails, and so does a key of another kind that
        // has some.
        EXPECT_EQ(is_list(key), !key.labels.empty());
        if (!is_list(key)) {
            continue;
        }
        // The stored numbers of the entries, and back.
        for (int index = 0; index < static_cast<int>(key.labels.size()); ++index) {
            // The stored number is first_value plus the index, and list_index undoes it. With a
            // first value of 1, index 5 is stored as 6, and 6 leads back to 5.
            EXPECT_EQ(list_value(key, index), key.first_value + index);
            EXPECT_EQ(list_index(key, list_value(key, index)), index);
        }
        // No entry, or a number outside the list.
        const int count = static_cast<int>(key.labels.size());
        // Both -1 and the count lie just outside the valid indexes 0 to count - 1, and both must
        // give the number kept for no selection.
        EXPECT_EQ(list_value(key, -1), key.unselected);
        EXPECT_EQ(list_value(key, count), key.unselected);
        EXPECT_EQ(list_index(key, key.first_value - 1), -1);
        EXPECT_EQ(list_index(key, key.first_value + count), -1);
        // The extremes catch arithmetic done before the range check: INT_MIN less a first value of
        // 1 does not fit in an int.
        EXPECT_EQ(list_index(key, INT_MIN), -1);
        EXPECT_EQ(list_index(key, INT_MAX), -1);
        // Each default names an entry (a switched list's may be "off").
        for (const Default& fallback : {key.converter, key.window}) {
            // Defaults marked as not read are passed over, since their number reaches no program.
            // The others must be found in the list, or the program would start with a choice that
            // has no entry.
            if (fallback.read && !(key.kind == Kind::switched_list && fallback.number == 0)) {
                EXPECT_NE(list_index(key, fallback.number), -1) << fallback.number;
            }
        }
    }
}

TEST(SettingsTable, TiffCompressionIsStoredOneAboveItsEntry) {
    ASSERT_EQ(tiff_compress.labels.size(), 6u);
    EXPECT_EQ(tiff_compress.labels[0], "FAX 3");
    EXPECT_EQ(list_value(tiff_compress, 0), 1);
    EXPECT_EQ(tiff_compress.labels[5], "Zip");
    EXPECT_EQ(list_value(tiff_compress, 5), 6);
    // The six entries are stored as 1 to 6, so 7 is the first number past the end.
    EXPECT_EQ(list_index(tiff_compress, 7), -1);
    EXPECT_EQ(list_value(tiff_compress, -1), 0) << "no entry selected saves no compression";
}

TEST(SettingsTable, TheFormatListIsTheOutputFormatTable) {
    // The sizes are compared first, because the loop below uses each format's number as an index
    // into the labels without a check of its own.
    ASSERT_EQ(image_type.labels.size(), output_formats.size());
    for (const OutputFormat& format : output_formats) {
        EXPECT_EQ(image_type.labels[static_cast<std::size_t>(format.number)], format.label);
    }
}

TEST(SettingsTable, TheWindowShowsWhatItSavesAndTextsDefaultToEmpty) {
    for (const Key& key : table) {
        SCOPED_TRACE(name_of(key));
        if (key.saved == Saved::plainly) {
            EXPECT_TRUE(key.window.read);
        }
        // These three kinds are read with read_string, so a number in their defaults would have no
        // effect; it has to stay 0.
        if (key.kind == Kind::text || key.kind == Kind::folder || key.kind == Kind::size) {
            for (const Default& fallback : {key.converter, key.window}) {
                EXPECT_EQ(fallback.number, 0);
            }
        }
    }
}

// The defaults of an empty settings file, for each program that reads the key.
TEST(SettingsTable, AnEmptyFileReadsAsTheDefaults) {
    const IniDocument empty_file = IniDocument::parse("");
    for (const Key& key : table) {
        SCOPED_TRACE(name_of(key));
        // Text kinds are checked by their string and then left, as the numeric reads below do not
        // apply to them.
        if (key.kind == Kind::text || key.kind == Kind::folder || key.kind == Kind::size) {
            EXPECT_EQ(read_string(empty_file, key), "");
            continue;
        }
        EXPECT_EQ(read(empty_file, key), key.converter.number);
        EXPECT_EQ(read_for_window(empty_file, key), key.window.number);
    }
    // The loop compares the reads with the table itself, so a wrong number in the table would pass
    // it. These lines fix some numbers by hand, among them keys whose default differs between the
    // two programs: the scan delay is 1 for the converter and 0 for the window, the PNG quality 1
    // and 75.
    EXPECT_EQ(read(empty_file, scan_delay), 1);
    EXPECT_EQ(read_for_window(empty_file, scan_delay), 0);
    EXPECT_EQ(read(empty_file, png_quality), 1);
    EXPECT_EQ(read_for_window(empty_file, png_quality), 75);
    EXPECT_EQ(read(empty_file, density), 150);
    EXPECT_EQ(read_for_window(empty_file, keep_proportions), 1);
    EXPECT_EQ(read(empty_file, only_shrink), 0);
    EXPECT_EQ(read_for_window(empty_file, only_shrink), 0);
}

// The JPEG quality takes 1 to 100 or none; an absent key, an empty value and 0 all read as none.
TEST(SettingsTable, TheJpegQualityIsANumberFrom1To100OrNone) {
    EXPECT_EQ(jpeg_quality.kind, Kind::optional_number);
    EXPECT_EQ(jpeg_quality.least, 1);
    EXPECT_EQ(jpeg_quality.most, 100);
    // Values on both sides of each limit, and one too large for a 32-bit int, to be judged before
    // it is narrowed.
    const std::pair<long long, bool> values[] = {{0, false},    {1, true},         {85, true},
                                                 {100, true},   {101, false},      {-1, false},
                                                 {-100, false}, {1LL << 40, false}};
    for (const auto& [value, taken] : values) {
        EXPECT_EQ(within_limits(jpeg_quality, value), taken) << value;
    }
    // In turn: no section, a section without the key, a key without a value, and a stored 0. All
    // four must read alike in both programs.
    for (const char* text : {"", "[JPEG]\n", "[JPEG]\nquality=\n", "[JPEG]\nquality=0\n"}) {
        const IniDocument doc = IniDocument::parse(text);
        EXPECT_EQ(read(doc, jpeg_quality), 0) << text;
        EXPECT_EQ(read_for_window(doc, jpeg_quality), 0) << text;
    }
    EXPECT_EQ(read(IniDocument::parse("[jpeg]\nQuality=80\n"), jpeg_quality), 80);
}

// An encoder speed takes 0 to 9 or none: 0 is a speed, so an absent key and an empty value read
// as -1, none.
TEST(SettingsTable, EncoderSpeedsAreNumbersFrom0To9OrNone) {
    for (const Key* key : {&avif_speed, &heic_speed}) {
        SCOPED_TRACE(std::string(key->section));
        EXPECT_EQ(key->kind, Kind::optional_number);
        EXPECT_EQ(key->none, -1);
        // 1LL << 40 matters more here than for the JPEG quality: its lower 32 bits are all 0, so
        // cut down to an int it would become 0, which is a valid speed.
        const std::pair<long long, bool> values[] = {{-1, false}, {0, true},   {6, true},
                                                     {9, true},   {10, false}, {1LL << 40, false}};
        for (const auto& [value, taken] : values) {
            EXPECT_EQ(within_limits(*key, value), taken) << value;
        }
        const std::string section = "[" + std::string(key->section) + "]\n";
        for (const std::string& text : {std::string(), section, section + "speed=\n"}) {
            const IniDocument doc = IniDocument::parse(text);
            EXPECT_EQ(read(doc, *key), -1) << text;
            EXPECT_EQ(read_for_window(doc, *key), -1) << text;
        }
        // A stored 0 must come back as 0 and not as none, which is why none is -1 for these keys.
        EXPECT_EQ(read(IniDocument::parse(section + "speed=0\n"), *key), 0);
    }
    // For the JPEG quality 0 can mean none, because its range begins at 1.
    EXPECT_EQ(jpeg_quality.none, 0);
}

TEST(SettingsTable, ReadsAKeyWrittenInAnyCase) {
    // One section and key differ from the table in the case of both names, the other too, and one
    // is a number while the other is a text, so both ways of reading are covered.
    const IniDocument doc = IniDocument::parse("[ps]\nPS_COMPRESS=3\n[folders]\nSource=/in\n");
    EXPECT_EQ(read(doc, ps_compress), 3);
    EXPECT_EQ(read_string(doc, source), "/in");
}

} // namespace
} // namespace pixavo::settings
