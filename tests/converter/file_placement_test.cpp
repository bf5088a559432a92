// Placing finished files: free names, replacing, and never replacing a file's own source.
#include "file_placement.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct FreeNameCase {
    const char* path;
    std::vector<std::string> taken;
    const char* expected;
};

TEST(FirstFreeName, Cases) {
    const FreeNameCase cases[] = {
        {"/m/a.jpg", {}, "/m/a.jpg"},
        {"/m/a.jpg", {"/m/b.jpg", "/m/a (2).jpg"}, "/m/a.jpg"},
        {"/m/a.jpg", {"/m/a.jpg"}, "/m/a (2).jpg"},
        {"/m/a.jpg", {"/m/a.jpg", "/m/a (2).jpg"}, "/m/a (3).jpg"},
        {"/m/a.jpg", {"/m/a.jpg", "/m/a (3).jpg"}, "/m/a (2).jpg"},
        {"/m/a", {"/m/a"}, "/m/a (2)"},
        {"/m.d/a", {"/m.d/a"}, "/m.d/a (2)"},
        {"/m/a.b.jpg", {"/m/a.b.jpg"}, "/m/a.b (2).jpg"},
        {"/m/a (2).jpg", {"/m/a (2).jpg"}, "/m/a (2) (2).jpg"},
        {"a.jpg", {"a.jpg"}, "a (2).jpg"},
    };
    for (const auto& c : cases) {
        const std::set<std::string> taken(c.taken.begin(), c.taken.end());
        EXPECT_EQ(first_free_name(c.path, [&](const std::string& p) { return taken.contains(p); }),
                  c.expected)
            << c.path;
    }
}

TEST(FirstFreeName, AsksInOrderAndStopsAtTheFirstFreeName) {
    std::vector<std::string> asked;
    const std::string name = first_free_name("/m/a.jpg", [&](const std::string& p) {
        asked.push_back(p);
        return asked.size() < 3;
    });
    EXPECT_EQ(name, "/m/a (3).jpg");
    EXPECT_EQ(asked, (std::vector<std::string>{"/m/a.jpg", "/m/a (2).jpg", "/m/a (3).jpg"}));
}

TEST(FirstFreeName, CountsPastTwoDigits) {
    std::set<std::string> taken{"/m/a.jpg"};
    for (int n = 2; n <= 120; ++n) {
        taken.insert("/m/a (" + std::to_string(n) + ").jpg");
    }
    EXPECT_EQ(first_free_name("/m/a.jpg", [&](const std::string& p) { return taken.contains(p); }),
              "/m/a (121).jpg");
}

// A finished file beside the destination, as the writers leave it.
std::string finished(const TempDir& dir, const std::string& content) {
    const std::string path = (dir / ".pixavo-finished").string();
    write_file(path, content);
    return path;
}

TEST(PlaceFile, ReplacesOrTakesTheFirstFreeNameAsAsked) {
    TempDir dir;
    const std::string destination = (dir / "a.png").string();
    write_file(destination, "old");

    PlaceOptions replacing;
    replacing.replace = true;
    const auto replaced = place_file(finished(dir, "new"), destination, replacing);
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(*replaced, destination);
    EXPECT_EQ(read_file(destination), "new");

    const auto kept = place_file(finished(dir, "newer"), destination, PlaceOptions{});
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(*kept, (dir / "a (2).png").string());
    EXPECT_EQ(read_file(destination), "new");
    EXPECT_EQ(read_file(*kept), "newer");
    EXPECT_FALSE(fs::exists(dir / ".pixavo-finished"));
}

TEST(PlaceFile, NeverReplacesTheProtectedFileWhateverNameLeadsToIt) {
    TempDir dir;
    fs::create_directories(dir / "photos");
    const std::string source = (dir / "photos/a.jpg").string();
    write_file(source, "original");
    fs::create_directory_symlink(dir / "photos", dir / "linked");
    fs::create_hard_link(source, dir / "photos/hard.jpg");

    PlaceOptions placing;
    placing.replace = true;
    placing.protect = {*identity_of(source)};
    for (const std::string& destination :
         {source, (dir / "linked/a.jpg").string(), (dir / "photos/hard.jpg").string()}) {
        const auto placed = place_file(finished(dir, "output"), destination, placing);
        ASSERT_TRUE(placed) << placed.error();
        EXPECT_NE(*placed, destination);
        EXPECT_EQ(read_file(source), "original") << destination;
        EXPECT_EQ(read_file(*placed), "output");
    }
}

TEST(PlaceFile, AnExactNameThatIsTakenFailsAndLeavesTheFile) {
    TempDir dir;
    const std::string destination = (dir / "a.y").string();
    write_file(destination, "old");
    PlaceOptions exact;
    exact.exact_name = true;
    const std::string temp = finished(dir, "new");
    const auto placed = place_file(temp, destination, exact);
    EXPECT_FALSE(placed);
    EXPECT_EQ(read_file(destination), "old");
    EXPECT_EQ(read_file(temp), "new");
}

} // namespace
} // namespace pixavo
