// The probe that tells whether files can be put in a folder, and the making of a folder that the
// user was asked about.
#include "folder_probe.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::TempDir;

// The probe is checked by its answer and by its traces: each case asks once about a path, and the
// entries are looked at only after the loop, so a leftover from any of the probes would show.
TEST(FolderProbe, AcceptsFilesOnlyInAFolderThatCanBeWrittenAndLeavesNothing) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    testing::write_file(dir / "file", "");
    fs::create_directory(dir / "read-only");
    ::chmod((dir / "read-only").c_str(), 0555);
    struct Case {
        fs::path folder;
        bool accepts;
    };
    // "folder" is asked about twice, the second time with doubled and trailing separators, so the
    // spelling of a path must not change the answer.
    const Case cases[] = {
        {dir / "folder", true},  {dir.path().string() + "//folder/", true},
        {dir / "absent", false}, {dir / "absent" / "deeper", false},
        {dir / "file", false},   {dir / "read-only", ::geteuid() == 0}, // root writes anywhere
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folder_accepts_files(c.folder.string()), c.accepts) << c.folder;
    }
    EXPECT_TRUE(fs::is_empty(dir / "folder")) << "the probe file is removed at once";
    EXPECT_TRUE(fs::is_empty(dir / "read-only"));
    EXPECT_EQ(entry_names(dir.path()), (std::set<std::string>{"file", "folder", "read-only"}));
}

// The cases share one folder and must run in this order. The "no" has to come while "new" is
// absent, the "yes" then makes new/deeper, and the last case finds it made and so asks nothing.
TEST(ReadyFolder, AsksOnlyForAFolderThatDoesNotAcceptFilesAndMakesItOnYes) {
    TempDir dir;
    fs::create_directory(dir / "there");
    struct Case {
        std::string text;
        bool answer;
        bool asked;
        std::optional<std::string> folder;
    };
    const std::string top = dir.path().string();
    const Case cases[] = {
        {top + "//there", false, false, top + "/there"},
        {top + "/new//deeper", false, true, std::nullopt},
        {top + "/new//deeper", true, true, top + "/new/deeper"},
        {top + "/new//deeper//", false, false, top + "/new/deeper/"}, // made by the case before
    };
    for (const Case& c : cases) {
        int questions = 0;
        // The question is a callback that counts its calls, which tells "not asked" apart from
        // "asked and answered no".
        const auto folder = ready_folder(c.text, [&] {
            ++questions;
            return c.answer;
        });
        EXPECT_EQ(folder, c.folder) << c.text;
        EXPECT_EQ(questions, c.asked ? 1 : 0) << c.text;
        // A case without a folder is the one answered no. Even the upper level "new" must be
        // absent then, not just "deeper".
        if (!c.folder) {
            EXPECT_FALSE(fs::exists(dir / "new")) << "nothing made on no";
        } else {
            EXPECT_TRUE(fs::is_directory(*c.folder)) << c.text;
        }
    }
}

} // namespace
} // namespace pixavo
