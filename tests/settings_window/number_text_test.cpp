// Numbers in the window's fields: read as unsigned 32-bit values, stored in signed decimal.
#include "model/number_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pixavo {
namespace {

// Pins the conversions between a field's text, its unsigned 32-bit value and the signed decimal
// that is stored.
TEST(FieldNumber, ReadsUnsignedDecimalAndAnythingElseAsZero) {
    // Numbers past 4294967295 give 0 and are not clamped to that limit; inner spaces and signs
    // also make the text invalid.
    const std::vector<std::pair<std::string, std::uint32_t>> cases{
        {"", 0},           {"0", 0},
        {"15", 15},        {" 15 ", 15},
        {"007", 7},        {"abc", 0},
        {"5 min", 0},      {"-3", 0},
        {"+3", 0},         {"4294967295", 4294967295u},
        {"4294967296", 0}, {"99999999999999999999", 0},
        {"1 2", 0}};
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(field_number(text), value) << '"' << text << '"';
    }
}

TEST(FieldNumber, ShownUnsignedAndStoredSigned) {
    EXPECT_EQ(shown_number(-1), "4294967295");
    EXPECT_EQ(shown_number(72), "72");
    EXPECT_EQ(stored_number(4294967295u), "-1");
    EXPECT_EQ(stored_number(72), "72");
    // Full round trip: -5 is shown as 4294967291 (2^32 - 5), read back as that value and stored as
    // -5 again.
    EXPECT_EQ(stored_number(field_number(shown_number(-5))), "-5");
}

} // namespace
} // namespace pixavo
