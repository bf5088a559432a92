#include "name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pixavo {
namespace {

TEST(NameOrder, ComparesWithoutRegardToCaseAndTellsEveryTwoNamesApart) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"a.jpg", "B.jpg", -1},
        {"B.jpg", "a.jpg", 1},
        {"p1.jpg", "P1.JPG", 1}, // the same but for case: plain bytes decide
        {"P1.JPG", "p1.jpg", -1},
        {"photo", "PHOTO.jpg", -1}, // a name before the longer names it begins
        {"Zebra", "apple", 1},
        {"a_b", "aB", -1}, // letters are folded to lower case: '_' comes before 'b'
        {"same", "same", 0},
        {"", "a", -1},
        {"a\xc3\xa9", "az", 1},       // bytes above ASCII are compared unsigned
        {"\xc3\x89", "\xc3\xa9", -1}, // and never folded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_names(c.a, c.b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(compare_names(c.b, c.a), -c.expected) << c.b << " / " << c.a;
        EXPECT_EQ(name_before(c.a, c.b), c.expected < 0) << c.a << " / " << c.b;
    }
}

TEST(NameOrder, SortsFolderEntriesAsTheyAreListed) {
    std::vector<std::string> names{"p9.jpg", "P2.jpg", "p10.jpg", "p1.jpg", "sub",
                                   "Sub",    "A.JPG",  "b.jpg",   "p2.jpg"};
    std::sort(names.begin(), names.end(), name_before);
    EXPECT_EQ(names, (std::vector<std::string>{"A.JPG", "b.jpg", "p1.jpg", "p10.jpg", "P2.jpg",
                                               "p2.jpg", "p9.jpg", "Sub", "sub"}));
}

} // namespace
} // namespace pixavo
