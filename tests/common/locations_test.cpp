/*
 * Checks which folder is handed out for private temporary files and where the fixed files of an
 * install or job folder lie. Most tests prepare an entry under a fresh base folder, call
 * private_temp_folder_in on that base, and look at the entry or at the refusal text. One test goes
 * through the TMPDIR variable instead, which belongs to the whole process and so has to be put
 * back.
 */
#include "locations.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The name carries the effective user id, so users sharing a base do not collide: for id 1000 and
// base /tmp it is /tmp/pixavo_imgmill-1000.
fs::path expected_folder(const fs::path& base) {
    return base / ("pixavo_imgmill-" + std::to_string(::geteuid()));
}

TEST(PrivateTempFolder, IsCreatedPrivateAndReused) {
    TempDir dir;
    const auto first = private_temp_folder_in(dir.path());
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, expected_folder(dir.path()));
    struct stat st {};
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check below.
    ASSERT_EQ(::lstat(first->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const auto again = private_temp_folder_in(dir.path());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
}

TEST(PrivateTempFolder, LoosePermissionsAreTightened) {
    TempDir dir;
    const fs::path folder = expected_folder(dir.path());
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0777);
    ASSERT_TRUE(private_temp_folder_in(dir.path()));
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PrivateTempFolder, RefusesALink) {
    TempDir dir;
    fs::create_directory(dir / "elsewhere");
    // The link leads to a real folder of the same user, so a check that followed it would find
    // nothing to refuse.
    fs::create_directory_symlink(dir / "elsewhere", expected_folder(dir.path()));
    const auto result = private_temp_folder_in(dir.path());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("is a link"), std::string::npos) << result.error();
}

TEST(PrivateTempFolder, RefusesAFile) {
    TempDir dir;
    testing::write_file(expected_folder(dir.path()), "");
    EXPECT_FALSE(private_temp_folder_in(dir.path()));
}

TEST(PrivateTempFolder, RefusesAFolderOfAnotherUser) {
    TempDir dir;
    const fs::path folder = expected_folder(dir.path());
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    // Name and mode are already as expected, which leaves the owner as the only ground for
    // refusal.
    if (::chown(folder.c_str(), ::geteuid() + 1000, ::getegid()) != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const auto result = private_temp_folder_in(dir.path());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("another user"), std::string::npos) << result.error();
}

TEST(PrivateTempFolder, FollowsTmpdirWhenItIsAbsolute) {
    TempDir dir;
    const char* saved = std::getenv("TMPDIR");
    // Copied before the first setenv, which may invalidate the pointer that getenv returned.
    const std::string restore = saved ? saved : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    const auto inside = private_temp_folder();
    ::setenv("TMPDIR", "relative/dir", 1);
    const auto fallback = private_temp_folder();
    // Restored before the first ASSERT, since a failing one returns from the test and would leave
    // TMPDIR changed for later tests. A variable that was unset is unset again, not set to empty.
    saved ? ::setenv("TMPDIR", restore.c_str(), 1) : ::unsetenv("TMPDIR");

    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, expected_folder(dir.path()));
    ASSERT_TRUE(fallback);
    // A relative TMPDIR is passed over, so this call works in the real /tmp, outside dir.
    EXPECT_EQ(*fallback, expected_folder("/tmp"));
}

TEST(Locations, FilesLieWhereTheProgramsLookForThem) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(program_folder(), self.parent_path());
    EXPECT_EQ(settings_file_path("/opt/Pixavo_imgmill"), "/opt/Pixavo_imgmill/Pixavo_imgmill.ini");
    EXPECT_EQ(job_log_path("/tmp/p-0"), "/tmp/p-0/pixavo_imgmill.log");
    EXPECT_EQ(selection_file_path("/tmp/p-0"), "/tmp/p-0/p.log");
    EXPECT_EQ(shown_folder("/tmp/p-0"), "/tmp/p-0/");
    // The root already ends in a separator and gets no second one.
    EXPECT_EQ(shown_folder("/"), "/");
}

} // namespace
} // namespace pixavo
