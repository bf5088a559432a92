/*
 * Runs the path helpers against literal tables and real folders, first the two that only rewrite
 * or split text, then those that create folders. The folder tests work in a temporary tree and
 * look at the disk as well as at the result. `SharedFolder` sets up links and folders of different
 * owners, because whether a link is followed or a folder accepted depends on who owns it. A
 * refusal is expected to carry EPERM together with the path that caused it, and to leave nothing
 * behind the refused place.
 */
#include "child_process.h"
#include "path_rules.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct CollapseCase {
    const char* input;
    const char* expected;
};

TEST(CollapseSeparators, Cases) {
    const CollapseCase cases[] = {
        {"", ""},
        {"/", "/"},
        {"////", "/"},
        {"/out/", "/out/"},
        {"/out//", "/out/"},
        {"/out//img1.bmp", "/out/img1.bmp"},
        {"/a///b////c", "/a/b/c"},
        {"a.b/c.d", "a.b/c.d"},
        {"no/doubles/here.jpg", "no/doubles/here.jpg"},
        {"//server/photos", "/server/photos"},          // an ordinary path here
        {"back\\\\slash\\name", "back\\\\slash\\name"}, // backslashes are file-name characters
        {"Été//Photos", "Été/Photos"},                  // nothing is upper-cased
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collapse_separators(c.input), c.expected) << c.input;
        // The same expected value serves both functions, so for these inputs `normal_path_form`
        // may do nothing beyond collapsing separators.
        EXPECT_EQ(normal_path_form(c.input), c.expected) << c.input;
    }
}

// The folder keeps its closing separator and the extension its dot, so the parts joined give back
// the path: "/x/a.b.jpg" is "/x/" + "a.b" + ".jpg".
struct SplitCase {
    const char* path;
    const char* folder;
    const char* base;
    const char* extension;
};

TEST(SplitPath, Cases) {
    const SplitCase cases[] = {
        {"/photos/2004/img1.jpg", "/photos/2004/", "img1", ".jpg"},
        {"/img1.jpeg", "/", "img1", ".jpeg"},
        {"/x/a.b.jpg", "/x/", "a.b", ".jpg"},
        {"/x/noext", "/x/", "noext", ""},
        {"/x.y/noext", "/x.y/", "noext", ""},
        {"/x/.hidden", "/x/", "", ".hidden"},
        {"img1.jpg", "", "img1", ".jpg"},
        {"/x/", "/x/", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const PathParts parts = split_path(c.path);
        EXPECT_EQ(parts.drive, "") << c.path;
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.base, c.base) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

TEST(CreateParentFolders, CreatesEveryLevelButTheLast) {
    TempDir dir;
    const fs::path file = dir / "a/b/c/img1.bmp";
    // The doubled separators are collapsed before the call, so the folders land at the plain path
    // that the checks below use.
    create_parent_folders(collapse_separators(dir.path().string() + "//a/b//c/img1.bmp"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_FALSE(fs::exists(file));
}

TEST(CreateParentFolders, ExistingLevelsAndAPathWithoutSeparatorChangeNothing) {
    TempDir dir;
    fs::create_directories(dir / "a/b");
    create_parent_folders((dir / "a/b/img1.bmp").string());
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    EXPECT_FALSE(fs::exists(dir / "a/b/img1.bmp"));

    // "plainname" is relative, so the working directory is moved into the temporary folder, where
    // anything created by mistake would show up. It belongs to the whole process and is put back
    // before the checks.
    const auto before = fs::current_path();
    fs::current_path(dir.path());
    create_parent_folders("plainname");
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(dir / "a/b"));
    EXPECT_FALSE(fs::exists(dir / "plainname"));
}

TEST(CreateParentFolders, AFileInTheWayIsIgnoredSilently) {
    TempDir dir;
    testing::write_file(dir / "taken", "x");
    // `taken` stands where a folder would be needed, and the call must leave it a regular file.
    create_parent_folders((dir / "taken/sub/img1.bmp").string());
    EXPECT_TRUE(fs::is_regular_file(dir / "taken"));
}

TEST(CreateFolderChain, CreatesTheWholePath) {
    TempDir dir;
    create_folder_chain((dir / "photos/out").string());
    EXPECT_TRUE(fs::is_directory(dir / "photos/out"));
    create_folder_chain((dir / "photos/out").string()); // again: nothing changes, nothing fails
    EXPECT_TRUE(fs::is_directory(dir / "photos/out"));
}

// A folder anyone may plant entries in, like /tmp/shared, with a folder elsewhere for links to
// point at.
class SharedFolder : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests below can count on being
    // able to change owners.
    void SetUp() override {
        if (!testing::can_act_as_other_user()) {
            GTEST_SKIP() << "links of another user need root to make";
        }
        // Execute permission alone lets another user pass through this folder to the ones below
        // without listing it. The child that runs as `nobody` needs that.
        fs::permissions(dir.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // The modes are set by chmod afterwards because those given at creation are cut by the
        // umask. In 01777 the sticky bit lets everyone add entries but remove or rename only their
        // own.
        fs::create_directories(shared());
        fs::create_directories(elsewhere());
        ::chmod(shared().c_str(), 01777);
        ::chmod(elsewhere().c_str(), 0777);
    }

    fs::path shared() const { return dir / "shared"; }
    fs::path elsewhere() const { return dir / "elsewhere"; }

    // A link at `at` to `to`, owned by `owner`.
    static void plant(const fs::path& to, const fs::path& at, uid_t owner) {
        // lchown changes the owner of the link itself, where chown would follow it and change the
        // target. The fatal assertion requires this function to return void.
        fs::create_symlink(to, at);
        ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
    }

    TempDir dir;
};

TEST_F(SharedFolder, CreationFollowsOnlyLinksOfTheUserOrRoot) {
    struct Case {
        const char* name;
        uid_t owner;
        bool followed;
    };
    const Case cases[] = {{"root", 0, true}, {"nobody", testing::nobody, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path link = shared() / c.name;
        plant(elsewhere() / c.name, link, c.owner);
        // The target exists before either call, so the owner of the link is the one thing that
        // differs between the two cases.
        fs::create_directories(elsewhere() / c.name);

        const FolderCreation made = create_parent_folders((link / "sub/deeper/a.bmp").string());
        EXPECT_EQ(static_cast<bool>(made), c.followed);
        EXPECT_EQ(fs::is_directory(elsewhere() / c.name / "sub/deeper"), c.followed);
        // The link itself is reported, not the longer path that was asked for.
        EXPECT_EQ(made.refused_link, c.followed ? "" : link.string());
        EXPECT_EQ(made.error, c.followed ? 0 : EPERM);

        // The link as the last level, for the window's folder chain.
        const FolderCreation chain = create_folder_chain(link.string());
        // `create_parent_folders` leaves out the last level, while this function has to judge it
        // too.
        EXPECT_EQ(static_cast<bool>(chain), c.followed);
        EXPECT_EQ(chain.refused_link, c.followed ? "" : link.string());
    }
    EXPECT_TRUE(fs::is_empty(elsewhere() / "nobody"));
}

TEST_F(SharedFolder, ALinkReachedThroughAnotherLinkIsJudgedToo) {
    // root's link leads into a folder where another user planted one.
    fs::create_directories(dir / "inner");
    plant(elsewhere(), dir / "inner/trap", testing::nobody);
    plant(dir / "inner", shared() / "via", 0);
    // The walk goes from `via`, root's link, into `inner`, and there meets `trap`, which belongs
    // to `nobody`. The refusal names `inner/trap`, the place where the link really lies, not
    // `shared/via/trap`.
    const FolderCreation made = create_parent_folders((shared() / "via/trap/sub/a.bmp").string());
    EXPECT_FALSE(made);
    EXPECT_EQ(made.refused_link, (dir / "inner/trap").string());
    EXPECT_TRUE(fs::is_empty(elsewhere()));

    // A relative link of root's, and its levels below, are followed and made.
    plant("../elsewhere", shared() / "up", 0);
    // A relative target counts from the folder holding the link, so `../elsewhere` in `shared`
    // leads to `elsewhere` beside it.
    const FolderCreation relative = create_parent_folders((shared() / "up/made/a.bmp").string());
    EXPECT_TRUE(relative);
    EXPECT_TRUE(fs::is_directory(elsewhere() / "made"));
}

TEST_F(SharedFolder, AnotherUsersOwnLinksAreFollowedForThem) {
    fs::create_directories(elsewhere() / "theirs");
    ::chown((elsewhere() / "theirs").c_str(), testing::nobody, testing::nobody);
    const std::string link = (shared() / "theirs").string();
    const std::string to = (elsewhere() / "theirs").string();
    // The child makes the link itself, so the link belongs to `nobody`. Status 2 means the link
    // could not be made and 1 that creation was refused, which keeps a failed setup apart from a
    // failed rule.
    testing::ForkedChild user(
        [&] {
            if (::symlink(to.c_str(), link.c_str()) != 0) {
                return 2;
            }
            return create_parent_folders(link + "/sub/a.bmp") ? 0 : 1;
        },
        testing::nobody);
    EXPECT_EQ(user.wait(), 0);
    EXPECT_TRUE(fs::is_directory(elsewhere() / "theirs/sub"));

    // The same link is not followed for anyone else.
    EXPECT_FALSE(create_parent_folders(link + "/other/a.bmp"));
    EXPECT_FALSE(fs::exists(elsewhere() / "theirs/other"));
}

TEST_F(SharedFolder, TheOnlyCopyGoesOnlyIntoFoldersOfTheUserOrRoot) {
    const fs::path theirs = shared() / "theirs";
    const fs::path own = shared() / "own";
    fs::create_directories(theirs);
    fs::create_directories(own / "given");
    ASSERT_EQ(::chown(theirs.c_str(), testing::nobody, testing::nobody), 0);
    ASSERT_EQ(::chown((own / "given").c_str(), testing::nobody, testing::nobody), 0);
    // Root's link may be followed, but the folder it leads to belongs to `nobody`, so following a
    // link is not enough here. The foreign folder is then reported under the link's name, as the
    // third case expects.
    plant(theirs, shared() / "to-theirs", 0);
    struct Case {
        fs::path top;
        fs::path file;
        fs::path foreign; // empty when the folders are made
    };
    // The cases share one tree. `shared` is accepted as a top although its mode is 01777, and a
    // separator at the end of the top makes no difference.
    const Case cases[] = {
        {theirs, theirs / "a.bmp", theirs},
        {theirs, theirs / "sub/a.bmp", theirs},
        {shared() / "to-theirs", shared() / "to-theirs/a.bmp", shared() / "to-theirs"},
        {own, own / "given/a.bmp", own / "given"},
        {own, own / "given/deeper/a.bmp", own / "given"},
        {own, own / "new/deeper/a.bmp", {}},
        {own.string() + "/", own / "new2/a.bmp", {}},
        {shared(), own / "a.bmp", {}},
        {own, theirs / "outside/a.bmp", theirs}, // not below the top: judged from the top down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const FolderCreation made = create_owned_parent_folders(c.top.string(), c.file.string());
        EXPECT_EQ(static_cast<bool>(made), c.foreign.empty());
        EXPECT_EQ(made.foreign_folder, c.foreign.string());
        EXPECT_EQ(made.error, c.foreign.empty() ? 0 : EPERM);
        // After a refusal the parent exists only if it is the foreign folder itself, which was
        // there before. For `theirs/a.bmp` it does, but for `theirs/sub/a.bmp` the level `sub`
        // must not have been made.
        EXPECT_EQ(fs::is_directory(c.file.parent_path()),
                  c.foreign.empty() || c.foreign == c.file.parent_path());
    }
    EXPECT_TRUE(fs::is_empty(theirs));
    EXPECT_TRUE(fs::is_empty(own / "given"));
}

} // namespace
} // namespace pixavo
