/*
 * Checks the table of output formats: that each entry's `number` equals its index, and that lookup
 * by number returns null beyond either end.
 */
#include "output_formats.h"

#include <gtest/gtest.h>

#include <set>

namespace pixavo {
namespace {

TEST(OutputFormats, NumbersArePositionsAndExtensionsAreDistinct) {
    std::set<std::string_view> extensions;
    for (std::size_t i = 0; i < output_formats.size(); ++i) {
        EXPECT_EQ(output_formats[i].number, static_cast<int>(i));
        EXPECT_EQ(output_formats[i].extension.front(), '.');
        extensions.insert(output_formats[i].extension);
    }
    // A set drops duplicates, so its size falls below the table's if two formats share an
    // extension.
    EXPECT_EQ(extensions.size(), output_formats.size());
}

TEST(OutputFormats, LookupOutsideTheTableFindsNothing) {
    EXPECT_EQ(find_output_format(-1), nullptr);
    EXPECT_EQ(find_output_format(static_cast<int>(output_formats.size())), nullptr);
    ASSERT_NE(find_output_format(format::yuv), nullptr);
    EXPECT_EQ(find_output_format(format::yuv)->label, "Y, U, V files");
    EXPECT_EQ(find_output_format(format::jp2)->extension, ".jp2");
}

} // namespace
} // namespace pixavo
