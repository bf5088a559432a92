// The two rules that say which names are JPEG names: the converter's sources and the file picker's
// rows. The same names go through both tables, so that where the rules differ shows at a glance.
#include "jpeg_names.h"

#include <gtest/gtest.h>

namespace pixavo {
namespace {

struct Case {
    const char* name;
    bool converted; // a source of the converter's walks
    bool listed;    // a row of the file picker
};

const Case cases[] = {
    {"a.jpg", true, true},
    {"a.JPG", true, true},
    {"a.Jpeg", true, true},
    {"a.JPEG", true, true},
    {"a.JPE", true, false}, // the converter's third extension; the picker leaves it out
    {"a.jpe", true, false},
    {"a.jpgx", false, true}, // the picker's extensions only have to begin like a JPEG one
    {"a.JPEGS", false, true},
    {"a.b.jpg", true, true}, // only the part from the last dot counts
    {".jpg", true, true},
    {"a.jpg.bak", false, false},
    {"a.jfif", false, false},
    {"a.jp", false, false},
    {"a.jpj", false, false},
    {"jpg", false, false}, // no dot, no extension
    {"a.png", false, false},
    {"a.", false, false},
    {"", false, false},
    {"a.\xc3\xa9jpg", false, false}, // bytes above ASCII are never folded
};

TEST(JpegNames, TheConverterTakesJpgJpegAndJpeInAnyCase) {
    for (const Case& c : cases) {
        EXPECT_EQ(is_jpeg_name(c.name), c.converted) << c.name;
    }
}

TEST(JpegNames, ThePickerListsExtensionsBeginningWithJpgOrJpegInAnyCase) {
    for (const Case& c : cases) {
        EXPECT_EQ(is_listed_jpeg_name(c.name), c.listed) << c.name;
    }
}

} // namespace
} // namespace pixavo
