// Placing finished files: free names, replacing, and never replacing a file's own source.
#include "file_io.h"
#include "placing/file_placement.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct FreeNameCase {
    const char* path;
    std::vector<std::string> taken;
    const char* expected;
};

TEST(FirstFreeName, Cases) {
    // Numbering starts at 2 and takes the first gap, so a taken "a (3)" does not push past a free
    // "a (2)". The number goes before the last dot of the file name; a dot in a directory, as in
    // "/m.d/a", does not count. A number already in the name is not continued but gets another
    // behind it.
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
        // Says "taken" to the first two questions and "free" to the third, so a further question
        // would show up as a fourth entry in `asked`.
        return asked.size() < 3;
    });
    EXPECT_EQ(name, "/m/a (3).jpg");
    EXPECT_EQ(asked, (std::vector<std::string>{"/m/a.jpg", "/m/a (2).jpg", "/m/a (3).jpg"}));
}

TEST(FirstFreeName, CountsPastTwoDigits) {
    std::set<std::string> taken{"/m/a.jpg"};
    // Together with the plain name, 2 to 120 are taken, which leaves 121 as the first free number.
    for (int n = 2; n <= 120; ++n) {
        taken.insert("/m/a (" + std::to_string(n) + ").jpg");
    }
    EXPECT_EQ(first_free_name("/m/a.jpg", [&](const std::string& p) { return taken.contains(p); }),
              "/m/a (121).jpg");
}

// A finished file beside the destination, as the writers leave it: unnamed where the file system
// allows it, or a hidden file of its own that placement takes in charge.
enum class Made { unnamed, named };

// Makes a temporary file filled with `content`, ready to be placed. The caller owns it through the
// pointer, and what was not placed goes when the pointer is dropped. The checks here do not stop
// the test, so a failed creation is reported and the caller goes on.
std::unique_ptr<TemporaryFile> finished(const TempDir& dir, const std::string& content,
                                        Made made = Made::unnamed) {
    auto temp = std::make_unique<TemporaryFile>();
    if (made == Made::unnamed) {
        EXPECT_TRUE(temp->create(dir.path().string()));
        EXPECT_TRUE(write_all(temp->fd(), content));
    } else {
        const std::string path = hidden_temporary_pattern(dir.path().string());
        std::string filled = path;
        // The last six characters of the pattern are the part to be filled in. The filling is
        // fixed, so a directory can hold only one such file at a time; the tests drop or place
        // each one before they make the next.
        filled.replace(filled.size() - 6, 6, "abc123");
        write_file(filled, content);
        EXPECT_TRUE(temp->adopt(filled));
    }
    return temp;
}

// Every placement works alike for a file that had no name and for one under a hidden name.
class PlaceFile : public ::testing::TestWithParam<Made> {};

// Runs each TEST_P below twice, with GetParam() choosing the kind of file that finished() makes.
INSTANTIATE_TEST_SUITE_P(BothKinds, PlaceFile, ::testing::Values(Made::unnamed, Made::named));

TEST_P(PlaceFile, ReplacesOrTakesTheFirstFreeNameAsAskedAndLeavesNothingElse) {
    TempDir dir;
    const std::string destination = (dir / "a.png").string();
    write_file(destination, "old");

    PlaceOptions replacing;
    replacing.replace = true;
    // The temporary file lives until the end of this statement, so whatever its owner cleans up is
    // gone before the directory is listed.
    const auto replaced = place_file(*finished(dir, "new", GetParam()), destination, replacing);
    ASSERT_TRUE(replaced) << replaced.error().message;
    EXPECT_EQ(*replaced, destination);
    EXPECT_EQ(read_file(destination), "new");

    const auto kept = place_file(*finished(dir, "newer", GetParam()), destination, PlaceOptions{});
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(*kept, (dir / "a (2).png").string());
    EXPECT_EQ(read_file(destination), "new");
    EXPECT_EQ(read_file(*kept), "newer");
    // The exact set of names also shows that no hidden file was left behind.
    EXPECT_EQ(entry_names(dir.path()), (std::set<std::string>{"a.png", "a (2).png"}));
}

TEST_P(PlaceFile, TheFileKeepsThePermissionsOfANewFile) {
    TempDir dir;
    const std::string destination = (dir / "a.png").string();
    const auto placed = place_file(*finished(dir, "new", GetParam()), destination, PlaceOptions{});
    ASSERT_TRUE(placed) << placed.error().message;
    // The mode an ordinary newly created file would get: with a umask of 022 this is 0644.
    // Temporary files are commonly private to their owner, so the mode has to be right after
    // placing.
    const auto expected = static_cast<fs::perms>(0666 & ~process_umask());
    EXPECT_EQ(fs::status(destination).permissions(), expected);
}

TEST_P(PlaceFile, NeverReplacesTheProtectedFileWhateverNameLeadsToIt) {
    TempDir dir;
    fs::create_directories(dir / "photos");
    const std::string source = (dir / "photos/a.jpg").string();
    write_file(source, "original");
    // One file is now reachable by three paths: its own, one through a linked directory, and a
    // second hard link. Comparing path strings would recognise only the first.
    fs::create_directory_symlink(dir / "photos", dir / "linked");
    fs::create_hard_link(source, dir / "photos/hard.jpg");

    PlaceOptions placing;
    placing.replace = true;
    // Protection goes by the identity of the file and not by its name. It has to win over
    // `replace`, which is set as well, so the output lands under another name each time.
    placing.protect = {*identity_of(source)};
    for (const std::string& destination :
         {source, (dir / "linked/a.jpg").string(), (dir / "photos/hard.jpg").string()}) {
        const auto placed = place_file(*finished(dir, "output", GetParam()), destination, placing);
        ASSERT_TRUE(placed) << placed.error().message;
        EXPECT_NE(*placed, destination);
        EXPECT_EQ(read_file(source), "original") << destination;
        EXPECT_EQ(read_file(*placed), "output");
    }
}

TEST_P(PlaceFile, AnExactNameThatIsTakenFailsNamingTheDestinationAndLeavesNothingOnceDropped) {
    TempDir dir;
    const std::string destination = (dir / "a.y").string();
    write_file(destination, "old");
    PlaceOptions exact;
    exact.exact_name = true;
    {
        // The inner block ends the life of the temporary file before the directory is listed,
        // which shows that a refused file disappears with its owner.
        const auto temp = finished(dir, "new", GetParam());
        const auto placed = place_file(*temp, destination, exact);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().message,
                  "unable to write image `" + destination + "': File exists");
        EXPECT_EQ(read_file(destination), "old");
        // Still the writer's, to place again or to drop.
        if (temp->named()) {
            EXPECT_EQ(read_file(temp->path()), "new");
        }
        // "new" is three bytes long. A file without a name cannot be read by path, so its length
        // through the descriptor shows that it is still open and filled.
        EXPECT_EQ(::lseek(temp->fd(), 0, SEEK_END), 3);
    }
    EXPECT_EQ(entry_names(dir.path()), (std::set<std::string>{"a.y"}));
}

TEST(PlaceNewFile, NeverReplacesAndKeepsThePlacedFile) {
    TempDir dir;
    const std::string destination = (dir / "doc.pdf").string();
    write_file(destination, "old");
    std::string placed_at;
    {
        // The owner is destroyed at the end of this block, and the reads after it show that it no
        // longer removes a file that has been placed.
        const auto temp = finished(dir, "new");
        // The empty stop token can never be requested, so placing runs to its end.
        const auto placed = place_new_file(*temp, destination, {});
        ASSERT_TRUE(placed) << placed.error().message;
        placed_at = *placed;
    }
    EXPECT_EQ(placed_at, (dir / "doc (2).pdf").string());
    EXPECT_EQ(read_file(placed_at), "new");
    EXPECT_EQ(read_file(destination), "old");
    EXPECT_EQ(entry_names(dir.path()), (std::set<std::string>{"doc.pdf", "doc (2).pdf"}));
}

// The stop placing follows is the one it is given: a requested one places nothing, and the
// temporary file goes with its owner.
TEST(PlaceNewFile, PlacesNothingOnceItsStopIsRequested) {
    TempDir dir;
    const std::string destination = (dir / "doc.pdf").string();
    std::stop_source stop;
    // Requested before placing begins, so the outcome does not depend on timing.
    stop.request_stop();
    {
        const auto temp = finished(dir, "new");
        const auto placed = place_new_file(*temp, destination, stop.get_token());
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().message,
                  "unable to write image `" + destination + "': " + std::strerror(ECANCELED));
    }
    // Neither the destination nor a hidden temporary file may remain.
    EXPECT_TRUE(entry_names(dir.path()).empty());
}

} // namespace
} // namespace pixavo
