// Outputs and moved sources in a shared target or move folder: a link that another user planted
// on the way is not followed, so nothing of ours goes where that user chose; and while sources are
// moved or deleted, nothing of them goes into a folder that another user made there beforehand.
#include "child_process.h"
#include "conversion_fixture.h"
#include "output_formats.h"
#include "placing/after_conversion.h"
#include "placing/output_naming.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::convert_listed;

// Works with two folders below the fixture's dir: one shared by all users, in which links and
// folders are planted, and one elsewhere, to which the links lead. A file that turns up in the
// second shows that a link was followed.
class PlantedLinks : public testing::ConversionFixture {
protected:
    // Giving a link or folder to another user needs root, so without it the test is skipped before
    // anything is made.
    void SetUp() override {
        if (!testing::can_act_as_other_user()) {
            GTEST_SKIP() << "links of another user need root to make";
        }
        ConversionFixture::SetUp();
        // Mode 01777 is that of /tmp: all users may create entries, but the sticky bit lets only
        // an entry's owner, the folder's owner or root remove or rename it. It is set by chmod
        // because the umask would cut down the mode given at creation.
        fs::create_directories(shared());
        ::chmod(shared().c_str(), 01777);
        fs::create_directories(elsewhere());
    }

    fs::path shared() const { return dir / "shared"; }
    fs::path elsewhere() const { return dir / "elsewhere"; }

    // The link itself changes hands through lchown; chown would follow it and give away the folder
    // behind it. The parent of "at" must exist and "at" must not. A failed ASSERT here leaves only
    // this function, not the calling test.
    static void plant(const fs::path& to, const fs::path& at, uid_t owner) {
        fs::create_symlink(to, at);
        ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
    }
};

// The link sits in the middle of the output path, at the reproduced folder, not at the target or
// the file itself. Moving is switched on to show that a refused output also keeps the source where
// it is.
TEST_F(PlantedLinks, AnOutputIsNotWrittenThroughAnotherUsersLink) {
    fs::create_directories(src() / "2004");
    const std::string source = sample("2004/img1.jpg");
    settings.target = (shared() / "out").string();
    settings.reproduce_path = 1;
    settings.reproduce_path_from_root = 1; // the output goes to <target>/2004/
    settings.move = 1;
    settings.move_path = (dir / "moved").string();
    fs::create_directories(shared() / "out");
    plant(elsewhere(), shared() / "out/2004", testing::nobody);

    auto ctx = context(format::png);
    convert_listed(ctx, source);

    const std::string output = (shared() / "out/2004/img1.png").string();
    // The whole log is compared, so the failure must be its only record. The reason names the
    // link, not the output file.
    EXPECT_EQ(log_text(), "The file " + source + " could not be written to " + output +
                              "\r\n\tunable to open image `" + output + "': not following `" +
                              (shared() / "out/2004").string() +
                              "', a link owned by another user\r\n");
    EXPECT_TRUE(fs::is_empty(elsewhere()));
    EXPECT_TRUE(fs::exists(source)) << "neither moved nor deleted";
    // Not even the move folder is created, as the move comes only after a written output.
    EXPECT_FALSE(fs::exists(dir / "moved"));
}

// Ownership decides, not the link as such: the same kind of link, here as the target itself, is
// followed when it belongs to root.
TEST_F(PlantedLinks, ALinkOfRootIsFollowed) {
    const std::string source = sample("img1.jpg");
    plant(elsewhere(), shared() / "out", 0);
    settings.target = (shared() / "out").string();
    auto ctx = context(format::png);
    convert_listed(ctx, source);
    EXPECT_EQ(log_text(), source + " converted\r\n");
    EXPECT_TRUE(fs::is_regular_file(elsewhere() / "img1.png"));
}

// Calls move_source directly, without a conversion, so that only the move is tested. The link lies
// above the last folder of the move path, and "moved" does not exist yet, so the move has to
// create it behind the link.
TEST_F(PlantedLinks, AMoveIsNotMadeThroughAnotherUsersLink) {
    struct Case {
        const char* name;
        uid_t owner;
        bool moved;
    };
    // The name of a case serves for its source, its link and its folder elsewhere, so the second
    // case finds nothing left by the first.
    for (const Case& c : {Case{"root", 0, true}, Case{"nobody", testing::nobody, false}}) {
        SCOPED_TRACE(c.name);
        const std::string source = sample(std::string(c.name) + ".jpg");
        fs::create_directories(elsewhere() / c.name);
        plant(elsewhere() / c.name, shared() / c.name, c.owner);
        settings.move = 1;
        settings.move_path = (shared() / c.name / "moved").string();

        SourceOpening opening = OpenSource::open(source);
        // The source is dereferenced below, so a failed opening has to end the test here.
        ASSERT_TRUE(opening.source) << opening.message;
        const MoveOutcome outcome = move_source(settings, *opening.source, *log, progress);
        const std::string destination = settings.move_path + "/" + c.name + ".jpg";
        const std::string line = "The file " + source +
                                 (c.moved ? " has been moved to " : " could not be moved to ") +
                                 destination + "\r\n";
        EXPECT_EQ(outcome, c.moved ? MoveOutcome::Moved : MoveOutcome::CopyFailed);
        // Searched for rather than compared whole, because the log still holds the first case's
        // record.
        EXPECT_NE(log_text().find(line), std::string::npos) << log_text();
        EXPECT_EQ(fs::exists(source), !c.moved);
        EXPECT_EQ(fs::exists(elsewhere() / c.name / "moved" / (std::string(c.name) + ".jpg")),
                  c.moved);
    }
    // The refusal comes before anything is created: there is not even an empty "moved" folder
    // behind the link.
    EXPECT_TRUE(fs::is_empty(elsewhere() / "nobody"));
}

// With move or delete on, the output or the moved source may become the only copy, so a folder
// owned by another user is refused for it. With both off the source stays, and the same kind of
// folder is accepted, as the last two cases show.
TEST_F(PlantedLinks, TheOnlyCopyGoesIntoNoFolderOfAnotherUser) {
    struct Case {
        const char* name;
        int move;
        int delete_source;
        const char* target;     // below the shared folder
        const char* move_path;  // below the shared folder
        const char* theirs;     // made by the other user beforehand, below the shared folder
        bool reproduce;         // the source's own folder is reproduced below the target
        bool written_to_theirs; // the output goes into their folder
    };
    const Case cases[] = {
        {"target of theirs, move", 1, 0, "archive", "moved-a", "archive", false, false},
        {"reproduced folder of theirs, delete", 0, 1, "out-b", "", "out-b/2004", true, false},
        {"move folder of theirs", 1, 0, "out-c", "moved-c", "moved-c", false, false},
        {"target of theirs, kept", 0, 0, "archive-d", "", "archive-d", false, true},
        {"reproduced folder of theirs, kept", 0, 0, "out-e", "", "out-e/2004", true, true},
    };
    fs::create_directories(src() / "2004");
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new number for each case, img1 to img5, keeps the sources apart, as they all lie in
        // one folder.
        const std::string base = "img" + std::to_string(++number);
        const std::string source = sample("2004/" + base + ".jpg");
        const fs::path theirs = shared() / c.theirs;
        // Missing parents are created too, but only the last folder is given away: for out-b/2004,
        // out-b stays with the test's own user and just 2004 becomes theirs.
        fs::create_directories(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), testing::nobody, testing::nobody), 0);
        // Where the target is their folder, it exists already and keeps its owner.
        fs::create_directories(shared() / c.target);
        settings.target = (shared() / c.target).string();
        // The settings outlive a pass of the loop, so each one that a case varies is set again,
        // also when it is off.
        settings.move = c.move;
        settings.delete_source = c.delete_source;
        settings.move_path = (shared() / c.move_path).string();
        settings.reproduce_path = c.reproduce ? 1 : 0;
        settings.reproduce_path_from_root = c.reproduce ? 1 : 0;
        // Emptied before each case so that the log can be compared whole.
        fs::resize_file(dir / "job.log", 0);

        auto ctx = context(format::png);
        convert_listed(ctx, source);

        const std::string output = settings.target + (c.reproduce ? "/2004/" : "/") + base + ".png";
        const std::string refusal = "not putting the only copy into `" + theirs.string() +
                                    "', a folder owned by another user\r\n";
        if (c.written_to_theirs) {
            EXPECT_EQ(log_text(), source + " converted\r\n");
            EXPECT_TRUE(fs::is_regular_file(output));
        } else if (c.move != 0 && std::string(c.move_path) == c.theirs) {
            // Only the move is refused here, after the output was written to the user's own
            // target. So the log holds two records, the failed move first and then the conversion.
            EXPECT_EQ(log_text(), "The file " + source + " could not be moved to " +
                                      settings.move_path + "/" + base + ".jpg\r\n\t" + refusal +
                                      source + " converted\r\n");
            EXPECT_TRUE(fs::is_regular_file(output)) << "the target is the user's own";
        } else {
            // The output itself is refused, so there is no "converted" line, and neither the move
            // nor the deletion takes place.
            EXPECT_EQ(log_text(), "The file " + source + " could not be written to " + output +
                                      "\r\n\tunable to open image `" + output + "': " + refusal);
        }
        EXPECT_EQ(fs::is_empty(theirs), !c.written_to_theirs);
        EXPECT_TRUE(fs::exists(source)) << "neither moved nor deleted";
    }
}

// The folders below the source folder, mirrored below the target, are checked level by level as
// the other ways' folders are: another user's link is not followed, and with the delete option
// another user's folder does not take the only copy.
TEST_F(PlantedLinks, AMirroredFolderIsCheckedAsTheOtherWaysFoldersAre) {
    // Two levels, so that the planted entry at 2004 is not the last folder of the output path: a
    // check of june alone would miss it.
    fs::create_directories(src() / "2004/june");
    // The part of a source path below this folder is what gets mirrored: 2004/june/img1.jpg
    // becomes 2004/june/img1.png below the target.
    settings.source = src().string();
    settings.reproduce_path = 1;
    settings.reproduce_path_from_source = 1; // the output goes to <target>/2004/june/
    struct Case {
        const char* name;
        const char* target; // below the shared folder
        bool link;          // their link at <target>/2004, else their folder
    };
    const Case cases[] = {
        {"their link", "out-a", true},
        {"their folder, delete", "out-b", false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = "img" + std::to_string(++number);
        const std::string source = sample("2004/june/" + base + ".jpg");
        const fs::path target = shared() / c.target;
        fs::create_directories(target);
        const fs::path theirs = target / "2004";
        if (c.link) {
            plant(elsewhere(), theirs, testing::nobody);
        } else {
            fs::create_directories(theirs);
            ASSERT_EQ(::chown(theirs.c_str(), testing::nobody, testing::nobody), 0);
        }
        settings.target = target.string();
        // The link has to be refused even when the source is kept. Their folder is refused only
        // because the source would be deleted, so that case needs the option on.
        settings.delete_source = c.link ? 0 : 1;
        fs::resize_file(dir / "job.log", 0);

        auto ctx = context(format::png);
        convert_listed(ctx, source);

        const std::string output = (target / "2004/june" / (base + ".png")).string();
        // Both reasons name the entry at 2004, the level at which the check stops, although the
        // output was to go one folder deeper.
        const std::string reason =
            c.link ? "not following `" + theirs.string() + "', a link owned by another user"
                   : "not putting the only copy into `" + theirs.string() +
                         "', a folder owned by another user";
        EXPECT_EQ(log_text(), "The file " + source + " could not be written to " + output +
                                  "\r\n\tunable to open image `" + output + "': " + reason +
                                  "\r\n");
        // Empty also means that june was not created, neither behind the link nor in their folder.
        EXPECT_TRUE(fs::is_empty(c.link ? elsewhere() : theirs));
        EXPECT_TRUE(fs::exists(source)) << "not deleted";
    }
}

} // namespace
} // namespace pixavo
