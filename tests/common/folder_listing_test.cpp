// The owner of a folder's listing: it lists every entry of the folder it was given, and closes
// that folder's descriptor exactly once, also when the descriptor is no folder.
#include "folder_listing.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <string>
#include <utility>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

TEST(FolderListing, ListsEveryEntryAndClosesItsDescriptorOnce) {
    TempDir dir;
    testing::write_file(dir / "a.jpg", "");
    fs::create_directory(dir / "sub");
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::set<std::string> names;
    {
        FolderListing first(UniqueFd{fd});
        ASSERT_TRUE(first);
        FolderListing listing = std::move(first); // the listing changes hands, not copies
        EXPECT_FALSE(first);
        EXPECT_EQ(first.next(), nullptr);
        while (const dirent* entry = listing.next()) {
            names.insert(entry->d_name);
        }
        EXPECT_TRUE(is_open(fd));
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.jpg", "sub"}));
    EXPECT_FALSE(is_open(fd)) << "the listing closes the folder's descriptor";
}

TEST(FolderListing, IsEmptyAndClosesTheDescriptorWhenThereIsNoFolderToList) {
    TempDir dir;
    testing::write_file(dir / "file", "x");
    const int fd = ::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        FolderListing listing(UniqueFd{fd});
        EXPECT_FALSE(listing);
        EXPECT_EQ(listing.next(), nullptr);
    }
    EXPECT_FALSE(is_open(fd));

    FolderListing none(UniqueFd{});
    EXPECT_FALSE(none);
    EXPECT_EQ(none.next(), nullptr);
}

} // namespace
} // namespace pixavo
