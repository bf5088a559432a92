// The job's settings as the settings table derives them: every key the converter reads lands in
// its own member, with the converter's default when it is absent.
#include "model/job_settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pixavo {
namespace {

std::string name_of(const settings::Key& key) {
    return std::string(key.section) + "/" + std::string(key.name);
}

// A value of a field that no default has, different for each field.
std::string value_for(const JobField& field, std::size_t n) {
    return field.text != nullptr ? "value " + std::to_string(n) : std::to_string(1000 + n);
}

std::string member_text(const JobSettings& s, const JobField& field) {
    return field.text != nullptr ? s.*field.text : std::to_string(s.*field.number);
}

TEST(JobSettings, EveryKeyTheConverterReadsHasAMember) {
    std::set<const settings::Key*> bound;
    for (const JobField& field : job_fields()) {
        EXPECT_TRUE(field.key.converter.read) << name_of(field.key);
        EXPECT_TRUE(bound.insert(&field.key).second) << name_of(field.key) << " twice";
        EXPECT_NE(field.number == nullptr, field.text == nullptr) << name_of(field.key);
    }
    // Read once when the converter starts, and by the stopper.
    const std::set<const settings::Key*> read_elsewhere{&settings::scan, &settings::scan_delay,
                                                        &settings::convert_on_arrival,
                                                        &settings::notify, &settings::process_id};
    for (const settings::Key& key : settings::table) {
        if (key.converter.read) {
            EXPECT_NE(bound.count(&key) + read_elsewhere.count(&key), 0u) << name_of(key);
        }
    }
}

TEST(JobSettings, AbsentKeysGiveTheConverterDefaults) {
    const JobSettings read = read_job_settings(IniDocument::parse(""));
    const JobSettings fresh;
    for (const JobField& field : job_fields()) {
        SCOPED_TRACE(name_of(field.key));
        const std::string expected =
            field.text != nullptr ? std::string() : std::to_string(field.key.converter.number);
        EXPECT_EQ(member_text(read, field), expected);
        EXPECT_EQ(member_text(fresh, field), expected);
    }
    EXPECT_EQ(read.image_type, 1);
    EXPECT_EQ(read.density, 150);
    EXPECT_EQ(read.bmp_type, 1);
    EXPECT_EQ(read.png_quality, 1);
}

// Each key alone in a file: its member takes the value, every other member keeps its default.
TEST(JobSettings, EachKeyLandsInItsOwnMember) {
    const auto fields = job_fields();
    const JobSettings defaults;
    for (std::size_t n = 0; n < fields.size(); ++n) {
        const JobField& field = fields[n];
        SCOPED_TRACE(name_of(field.key));
        std::string text = std::string("[").append(field.key.section).append("]\n") +
                           std::string(field.key.name) + "=" + value_for(field, n) + "\n";
        // The document name is read only for a job that makes one document.
        const bool name = &field.key == &settings::pdf_name;
        if (name) {
            text += "adjoin=1\n";
        }
        const JobSettings read = read_job_settings(IniDocument::parse(text));
        for (const JobField& other : fields) {
            if (&other.key == &field.key) {
                EXPECT_EQ(member_text(read, other), value_for(field, n));
            } else if (!(name && &other.key == &settings::pdf_adjoin)) {
                EXPECT_EQ(member_text(read, other), member_text(defaults, other))
                    << name_of(other.key);
            }
        }
    }
}

TEST(JobSettings, TheDocumentNameIsReadOnlyForAJobThatMakesOneDocument) {
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"[PDF]\nname=book\n", ""},
        {"[PDF]\nname=book\nadjoin=1\n", "book"},
        {"[PDF]\nname=book\nadjoin=2\n", "book"},
        {"[PDF]\nname=book\n[PARAMS]\nadjoin=1\nimage_type=10\n", "book"},
        {"[PDF]\nname=book\n[PARAMS]\nadjoin=1\nimage_type=1\n", "book"},
        {"[PDF]\nname=book\n[PARAMS]\nadjoin=1\nimage_type=7\n", ""},
        {"[PDF]\nname=book\n[PARAMS]\nadjoin=0\nimage_type=10\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_job_settings(IniDocument::parse(c.text)).pdf_name, c.name) << c.text;
    }
}

} // namespace
} // namespace pixavo
