// Which settings files a user may trust: the file and every folder above it, by owner and
// permissions.
#include "child_process.h"
#include "settings_trust.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Holds a settings file two folders below a temporary one. Giving files to another user takes
// root's rights, so without them SetUp skips and the test body does not run.
class SettingsTrust : public ::testing::Test {
public: // the table of cases reaches the paths too
    void SetUp() override {
        if (!testing::can_act_as_other_user()) {
            GTEST_SKIP() << "files of another user need root";
        }
        fs::create_directories(folder);
        reset();
    }

    // Root's file, 0644, in root's folders, 0755.
    void reset() {
        // The file is written anew first, since a case may have removed it. Owner and mode are
        // then set outright, which undoes the previous case and makes the result independent of
        // the umask.
        testing::write_file(file, "[FOLDERS]\n");
        for (const fs::path& path : {middle, folder, file}) {
            ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
            ASSERT_EQ(::chmod(path.c_str(), path == file ? 0644 : 0755), 0);
        }
    }

    TempDir dir; // in /tmp, which is sticky
    // Each path is built from the member above it, and members are initialized in the order they
    // are declared, so this order has to stay.
    const fs::path middle = dir / "middle";
    const fs::path folder = middle / "install";
    const fs::path file = folder / "Pixavo_imgmill.ini";
};

TEST_F(SettingsTrust, TheFileAndEveryFolderAboveItBelongToTheUserOrRootAndOnlyTheyWriteThem) {
    const uid_t me = ::geteuid();
    const uid_t other = testing::nobody;
    // One case changes the tree with make, asks as user, and expects reason, which is only the
    // middle of the full message.
    struct Case {
        const char* name;
        std::function<void(SettingsTrust&)> make;
        uid_t user;         // who asks
        std::string reason; // empty: trusted
    };
    // The number serves as both user and group. A failed ASSERT in this lambda leaves the lambda
    // only; the case then still goes on to its check.
    const auto own = [](const fs::path& path, uid_t owner) {
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    };
    const auto mode = [](const fs::path& path, mode_t bits) {
        ASSERT_EQ(::chmod(path.c_str(), bits), 0);
    };
    // Each case departs from root's tidy tree in one respect, so the reason can come only from
    // that. Ownership by root is accepted for any asker, but root does not accept another user's
    // file. Write permission for group or others is refused, except on a folder with the sticky
    // bit (01777), where users cannot rename or remove each other's files. The folder counts even
    // when the file is absent.
    const Case cases[] = {
        {"the user's own file", [&](auto& t) { own(t.file, other), own(t.folder, other); }, other,
         ""},
        {"root's file in root's folders, for another user", [](auto&) {}, other, ""},
        {"root's file for root", [](auto&) {}, me, ""},
        {"another user's file", [&](auto& t) { own(t.file, other); }, me,
         "it belongs to another user"},
        {"a file its group may write", [&](auto& t) { mode(t.file, 0664); }, other,
         "other users may write it"},
        {"a file everybody may write", [&](auto& t) { mode(t.file, 0646); }, other,
         "other users may write it"},
        {"another user's folder", [&](auto& t) { own(t.folder, other); }, me,
         "the folder " + folder.string() + " belongs to another user"},
        {"a folder everybody may write", [&](auto& t) { mode(t.folder, 0777); }, other,
         "other users may write in the folder " + folder.string()},
        {"a folder its group may write", [&](auto& t) { mode(t.folder, 0775); }, other,
         "other users may write in the folder " + folder.string()},
        {"a sticky folder everybody may write", [&](auto& t) { mode(t.folder, 01777); }, other, ""},
        {"a parent everybody may write", [&](auto& t) { mode(t.middle, 0777); }, other,
         "other users may write in the folder " + middle.string()},
        {"a parent of another user", [&](auto& t) { own(t.middle, other); }, me,
         "the folder " + middle.string() + " belongs to another user"},
        {"a sticky parent everybody may write", [&](auto& t) { mode(t.middle, 01777); }, other, ""},
        {"no file in a folder everybody may write",
         [&](auto& t) { fs::remove(t.file), mode(t.folder, 0777); }, other,
         "other users may write in the folder " + folder.string()},
        {"no file in a folder of the user's own", [&](auto& t) { fs::remove(t.file); }, me, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the changes of earlier cases would add up, and a later case could be
        // refused for the wrong reason.
        reset();
        c.make(*this);
        const std::string refusal = settings_file_refusal(file, c.user);
        if (c.reason.empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            // The full sentence is compared, so the path named in it is checked along with the
            // reason.
            EXPECT_EQ(refusal,
                      "The settings file " + file.string() + " is not used: " + c.reason + ".");
        }
    }
}

// The folders are judged where they really are: a link on the way leads to the folder checked.
TEST_F(SettingsTrust, FoldersAreJudgedWhereTheLinksLead) {
    // Only the folder behind the link is opened to everybody. The message names the file as the
    // caller spelled it, through the alias, but the folder by its real path.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const fs::path alias = dir / "alias";
    fs::create_directory_symlink(folder, alias);
    EXPECT_EQ(settings_file_refusal(alias / "Pixavo_imgmill.ini", testing::nobody),
              "The settings file " + (alias / "Pixavo_imgmill.ini").string() +
                  " is not used: other users may write in the folder " + folder.string() + ".");
    // With the folder closed again the same spelling is accepted, so it was the folder's mode and
    // not the link that caused the refusal.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(settings_file_refusal(alias / "Pixavo_imgmill.ini", testing::nobody), "");
}

} // namespace
} // namespace pixavo
