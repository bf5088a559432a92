/*
 * Checks where the programs find their private temporary folder, their settings file and their
 * other files, using real folders, owners and modes below a TempDir. The settings cases build an
 * install and a home folder, ask settings_files in a forked child running as another user, and
 * read the child's answer back from a file. Environment variables are process-wide, so each test
 * that changes them does so in a child or puts the old values back. Cases that need a second user
 * are skipped when the process may not act as one.
 */
#include "child_process.h"
#include "file_io.h"
#include "locations.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::read_file;
using testing::TempDir;

// The name carries the effective user identifier, so users sharing one base folder get different
// names: for root below /tmp it is /tmp/pixavo_imgmill-0.
fs::path expected_folder(const fs::path& base) {
    return base / ("pixavo_imgmill-" + std::to_string(::geteuid()));
}

TEST(PrivateTempFolder, IsCreatedPrivateAndReused) {
    TempDir dir;
    const auto first = private_temp_folder_in(dir.path());
    ASSERT_TRUE(first) << first.error().message;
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
    // The umask limits the mode a new folder gets, so the chmod sets 0777 explicitly.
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
    // The link leads to a real folder of the same user, which leaves the link itself as the only
    // ground for refusal.
    fs::create_directory_symlink(dir / "elsewhere", expected_folder(dir.path()));
    const auto result = private_temp_folder_in(dir.path());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("is a link"), std::string::npos)
        << result.error().message;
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
    // Only the owner is wrong here, since the mode is already 0700. Without the right to change
    // owners the call fails and the case cannot be set up.
    if (::chown(folder.c_str(), ::geteuid() + 1000, ::getegid()) != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const auto result = private_temp_folder_in(dir.path());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("another user"), std::string::npos)
        << result.error().message;
}

TEST(PrivateTempFolder, FollowsTmpdirWhenItIsAbsolute) {
    TempDir dir;
    const char* saved = std::getenv("TMPDIR");
    // setenv may invalidate the pointer getenv returned, so the text is copied now; later, saved
    // only tells whether the variable was set.
    const std::string restore = saved ? saved : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    const auto inside = private_temp_folder();
    ::setenv("TMPDIR", "relative/dir", 1);
    // A relative TMPDIR is ignored, so this call works in the real /tmp rather than in the test's
    // folder.
    const auto fallback = private_temp_folder();
    // The variable is put back before the assertions, because a failing ASSERT leaves the test at
    // once and later tests would inherit the relative value.
    saved ? ::setenv("TMPDIR", restore.c_str(), 1) : ::unsetenv("TMPDIR");

    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, expected_folder(dir.path()));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(*fallback, expected_folder("/tmp"));
}

TEST(Locations, FilesLieWhereTheProgramsLookForThem) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(program_folder(), self.parent_path());
    EXPECT_EQ(settings_file_path("/opt/Pixavo_imgmill"), "/opt/Pixavo_imgmill/Pixavo_imgmill.ini");
    EXPECT_EQ(job_log_path("/tmp/p-0"), "/tmp/p-0/pixavo_imgmill.log");
    EXPECT_EQ(selection_file_path("/tmp/p-0"), "/tmp/p-0/p.log");
    // The shown form ends in exactly one slash: one is added to /tmp/p-0, none to the root folder.
    EXPECT_EQ(shown_folder("/tmp/p-0"), "/tmp/p-0/");
    EXPECT_EQ(shown_folder("/"), "/");
}

// Which settings file a user's programs use: the one beside the programs when the user may write
// it, otherwise the user's own copy, made once from the shared file. Each case runs as another
// user than the install's owner.
class SettingsFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::can_act_as_other_user()) {
            GTEST_SKIP() << "another user needs root";
        }
        ::chmod(dir.path().c_str(), 0755);
        // The install folder keeps the test process as its owner, while home and answers are
        // handed to the other user, who has to create files in them.
        fs::create_directory(install);
        fs::create_directory(home);
        ASSERT_EQ(::chown(home.c_str(), testing::nobody, testing::nobody), 0);
        fs::create_directory(answers);
        ASSERT_EQ(::chown(answers.c_str(), testing::nobody, testing::nobody), 0);
    }

    // settings_files as the other user sees it, with HOME and XDG_CONFIG_HOME as given.
    SettingsFiles as_other_user(const std::string& config_home = {}) {
        const fs::path answer = answers / "answer";
        // The child opens its answer with O_EXCL, so an answer left by an earlier call in the same
        // test would make it fail.
        fs::remove(answer);
        // Forking keeps the changed user and environment out of the test process. The result has
        // to come back through a file, because the child's memory is its own.
        testing::ForkedChild child(
            [&] {
                ::setenv("HOME", home.c_str(), 1);
                if (config_home.empty()) {
                    ::unsetenv("XDG_CONFIG_HOME");
                } else {
                    ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
                }
                const SettingsFiles files = settings_files(install);
                // Five fields joined by newlines, in the order the parser below reads them; the
                // refusal comes last, without a newline after it.
                const std::string text = files.file.string() + "\n" + files.lock.string() + "\n" +
                                         (files.own_copy ? "own" : "shared") + "\n" +
                                         files.problem + "\n" + files.refusal;
                const int fd = ::open(answer.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                // The exit code is 0 only when the whole answer was written and closed, and the
                // parent expects that code before it reads the file.
                return fd >= 0 && write_all(fd, text) && ::close(fd) == 0 ? 0 : 1;
            },
            testing::nobody);
        EXPECT_EQ(child.wait(), 0);
        const std::string text = read_file(answer);
        std::vector<std::string> lines;
        std::size_t at = 0;
        for (int field = 0; field < 5; ++field) {
            // The first four fields end at a newline and the fifth takes the rest. If a newline is
            // lacking, find returns npos, the whole rest becomes the field and end + 1 wraps to 0,
            // so a short answer gives wrong fields but no exception.
            const std::size_t end = field < 4 ? text.find('\n', at) : text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        // The order must match the members of SettingsFiles, as they are filled by position.
        return {lines[0], lines[1], lines[2] == "own", lines[3], lines[4]};
    }

    // Must stay the first member: the paths below are built from it in order of declaration, and
    // shared and own in turn use install and home.
    TempDir dir;
    const fs::path install = dir / "install";
    const fs::path home = dir / "home";
    const fs::path answers = dir / "answers"; // the other user's answers to the test
    const fs::path shared = install / "Pixavo_imgmill.ini";
    const fs::path own = home / ".config" / "Pixavo_imgmill" / "Pixavo_imgmill.ini";
};

TEST_F(SettingsFilesTest, AnInstallOfOnesOwnKeepsItsSettingsFile) {
    testing::write_file(shared, "[PARAMS]\nimage_type=7\n");
    // Only the file changes hands, not the install folder, so it is the right to write the file
    // that decides here.
    ASSERT_EQ(::chown(shared.c_str(), testing::nobody, testing::nobody), 0);
    const SettingsFiles files = as_other_user();
    EXPECT_EQ(files.file, shared);
    EXPECT_EQ(files.lock, install / "Pixavo_imgmill.ini.lock");
    EXPECT_FALSE(files.own_copy);
    EXPECT_FALSE(fs::exists(home / ".config")) << "no copy is made";

    // Root's own install: root may write it.
    ::chown(shared.c_str(), 0, 0);
    // Asked directly in the test process, without a child, so the answer is that of the user
    // running the tests.
    EXPECT_EQ(settings_files(install).file, shared);
}

TEST_F(SettingsFilesTest, ASharedInstallGivesEachUserACopyMadeOnce) {
    testing::write_file(shared, "[PARAMS]\nimage_type=7\n");
    const SettingsFiles files = as_other_user();
    EXPECT_EQ(files.file, own);
    EXPECT_EQ(files.lock, own.parent_path() / "Pixavo_imgmill.ini.lock");
    EXPECT_TRUE(files.own_copy);
    EXPECT_EQ(files.problem, "");
    EXPECT_EQ(read_file(own), "[PARAMS]\nimage_type=7\n");
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    // The copy belongs to the user who asked, with mode 0600, whatever the shared file's owner and
    // mode are.
    EXPECT_EQ(st.st_uid, testing::nobody);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Neither a lock file nor a temporary file may stay behind after copying.
    EXPECT_EQ(entry_names(own.parent_path()), (std::set<std::string>{"Pixavo_imgmill.ini"}));

    // The user's copy is theirs from then on: a change of the shared file does not replace it.
    testing::write_file(own, "[PARAMS]\nimage_type=3\n");
    testing::write_file(shared, "[PARAMS]\nimage_type=9\n");
    EXPECT_EQ(as_other_user().file, own);
    EXPECT_EQ(read_file(own), "[PARAMS]\nimage_type=3\n");
}

TEST_F(SettingsFilesTest, TheUsersCopyFollowsXdgConfigHome) {
    testing::write_file(shared, "[PARAMS]\n");
    // This folder does not exist yet, so the call has to create it as well as the program's folder
    // in it.
    const fs::path config = home / "elsewhere";
    struct Case {
        std::string config_home;
        fs::path file;
    } cases[] = {
        {config.string(), config / "Pixavo_imgmill" / "Pixavo_imgmill.ini"},
        {"relative/config", own}, // not absolute: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config_home);
        EXPECT_EQ(as_other_user(c.config_home).file, c.file);
        // The first row copies to elsewhere and leaves own absent, so the second row's file can
        // only come from its own call.
        EXPECT_TRUE(fs::exists(c.file));
    }
}

TEST_F(SettingsFilesTest, WithoutASharedFileTheFirstSaveMakesTheCopy) {
    const SettingsFiles files = as_other_user();
    EXPECT_EQ(files.file, own);
    EXPECT_TRUE(files.own_copy);
    EXPECT_FALSE(fs::exists(own));
    // The folder is made even though there is nothing to copy, so that a later save finds it in
    // place.
    EXPECT_TRUE(fs::is_directory(own.parent_path()));
}

TEST_F(SettingsFilesTest, ACopyThatCannotBeMadeLeavesTheSharedFileAndSaysWhy) {
    testing::write_file(shared, "[PARAMS]\n");
    // The first missing folder is .config, so creating that one fails, and it is the one the
    // problem text names.
    ASSERT_EQ(::chown(home.c_str(), 0, 0), 0); // the user may not write in the home folder
    const SettingsFiles files = as_other_user();
    EXPECT_EQ(files.file, shared);
    EXPECT_EQ(files.lock, install / "Pixavo_imgmill.ini.lock");
    EXPECT_FALSE(files.own_copy);
    EXPECT_EQ(files.problem,
              "Cannot create the folder " + (home / ".config").string() + ": Permission denied");
}

// Settings that someone else may have chosen are not used, and not copied into the user's own file
// either.
TEST_F(SettingsFilesTest, SettingsThatOthersMayChangeAreRefusedAndNeverCopied) {
    // Has to differ from both 0 and testing::nobody; otherwise the first row would describe a file
    // that root or the asking user owns, and no refusal would be due.
    const uid_t third_user = 65533;
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool copy_before; // the user has a copy of their own already
        fs::path file;
        std::string reason;
    };
    const Case cases[] = {
        {"a shared file of a third user", third_user, 0644, false, shared,
         "it belongs to another user"},
        {"a shared file everybody may write", 0, 0666, false, shared, "other users may write it"},
        {"a shared file its group may write", 0, 0664, false, shared, "other users may write it"},
        {"a copy of the user's own that everybody may write", 0, 0644, true, own,
         "other users may write it"},
        {"root's shared file", 0, 0644, false, own, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without a copy. The fourth row leaves one that everybody may write, and
        // the fifth would be refused because of it.
        fs::remove_all(home / ".config");
        testing::write_file(shared, "[FOLDERS]\nsource=/home/victim\n");
        ASSERT_EQ(::chown(shared.c_str(), c.owner, c.owner), 0);
        // Set for each row, because the umask could drop the write bits under test and the
        // rewritten file could keep the previous row's mode.
        ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
        if (c.copy_before) {
            // The first call makes the copy while the shared file is still acceptable; loosening
            // the copy afterwards makes the next call refuse own instead of shared.
            ASSERT_EQ(as_other_user().file, own);
            ASSERT_EQ(::chmod(own.c_str(), 0666), 0);
        }
        const SettingsFiles files = as_other_user();
        EXPECT_EQ(files.file, c.file);
        EXPECT_EQ(files.refusal, c.reason.empty() ? ""
                                                  : "The settings file " + c.file.string() +
                                                        " is not used: " + c.reason + ".");
        // Rows one to three name shared and expect no copy; rows four and five name own and expect
        // one.
        EXPECT_EQ(fs::exists(own), c.file == own) << "a copy only of settings the user may trust";
    }
}

// Sets an environment variable for the life of the object, or unsets it for an empty value.
class ScopedVariable {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the callers pass
    // literals.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied before the change below, which may invalidate the text getenv points to.
            old_ = old;
        }
        value.empty() ? ::unsetenv(name) : ::setenv(name, value.c_str(), 1);
    }
    // The optional keeps "was unset" apart from "was set but empty", so each state comes back as
    // it was.
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    // A copy would restore the variable a second time, possibly after someone else had set it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Whoever takes the usual name first, the user's programs all find one folder of the user's own.
TEST(PrivateTempFolder, WhenTheUsualNameIsTakenTheUsersCacheFolderIsUsed) {
    struct Case {
        const char* name;
        // Puts the obstacle of this row at the path the temporary folder would normally have.
        std::function<void(const fs::path& usual)> take;
        bool needs_root;
    };
    const Case cases[] = {
        {"a link", [](const fs::path& usual) { fs::create_directory_symlink("/", usual); }, false},
        {"a file", [](const fs::path& usual) { testing::write_file(usual, ""); }, false},
        {"another user's folder",
         [](const fs::path& usual) {
             fs::create_directory(usual);
             // An ASSERT in a lambda leaves only the lambda, so after a failure here the row still
             // runs on.
             ASSERT_EQ(::chown(usual.c_str(), testing::nobody, testing::nobody), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !testing::can_act_as_other_user()) {
            // Moves on to the next row rather than skipping the test, so the link and file rows
            // count without root too.
            continue;
        }
        // A new folder for each row, declared before the variables so that they are restored
        // before it goes away.
        TempDir dir;
        fs::create_directory(dir / "tmp");
        c.take(expected_folder(dir / "tmp"));
        const ScopedVariable tmpdir("TMPDIR", (dir / "tmp").string());
        // HOME points into the test's folder so that the second half does not create anything in
        // the real home.
        const ScopedVariable home("HOME", (dir / "home").string());
        {
            const ScopedVariable cache("XDG_CACHE_HOME", (dir / "cache").string());
            const auto folder = private_temp_folder();
            ASSERT_TRUE(folder) << folder.error().message;
            EXPECT_EQ(*folder, expected_folder(dir / "cache"));
            struct stat st {};
            ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            ASSERT_EQ(::lstat((dir / "cache").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << "a cache folder it makes is the user's alone";
            // The usual name is still taken, so the second call must pass over it again and accept
            // the folder the first call made.
            EXPECT_EQ(*private_temp_folder(), *folder) << "found again the same way";
        }
        // The empty value unsets XDG_CACHE_HOME, which leaves .cache below HOME as the place to
        // use. Neither home nor .cache exists yet, so both have to be created.
        const ScopedVariable cache("XDG_CACHE_HOME", "");
        const auto folder = private_temp_folder();
        ASSERT_TRUE(folder) << folder.error().message;
        EXPECT_EQ(*folder, expected_folder(dir / "home" / ".cache"));
    }
}

} // namespace
} // namespace pixavo
