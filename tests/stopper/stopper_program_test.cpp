// The stopper program as a user runs it: copied into an install folder beside a settings file,
// started without a display so that its message goes to standard error.
#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace pixavo::testing {
namespace {

namespace fs = std::filesystem;

// Both messages are written out whole, line end included, because most tests compare the complete
// standard error with them, so one extra line there fails the test.
const std::string no_process = "No process found...\n";
// Expected together with exit code 1, which a run that ended the converter gives too. The text on
// standard error is what tells the two outcomes apart.
const std::string cannot_kill = "Cannot kill the process...\n";

// What one run left behind. An exit code of -1 means that no run was completed, and it matches
// neither 0 nor 1, the codes the tests expect.
struct StopperRun {
    int exit_code = -1;
    std::string output;
    std::string errors;
};

// The environment of a run: a fixed minimum, the sanitizer settings of this run, and extras.
std::vector<std::string> environment_with(const std::vector<std::string>& extras) {
    // No display variable is passed on from the test's own environment, so the stopper sees one
    // only when a test adds it through the extras.
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const char* name : {"HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        // A variable that is not set here is left out altogether instead of being passed on with
        // an empty value.
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    // Extras are appended and do not replace an entry of the same name, so an extra called PATH
    // would leave two PATH entries in the list.
    environment.insert(environment.end(), extras.begin(), extras.end());
    return environment;
}

void copy_program(const fs::path& from, const fs::path& to) {
    // Overwriting matters where one test starts several converters in the same folder. The earlier
    // one must have ended by then, since Linux refuses to open a running program file for writing.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
}

// Device and inode together name one file. Rewriting a file in place keeps them, while putting a
// new file under the old name changes the inode, even when the content is the same.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Follows links, and gives the all-zero identity when the file cannot be examined.
FileIdentity identity_of(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return {};
    }
    return {status.st_dev, status.st_ino};
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator gives entries in no fixed order; sorting makes two listings of an
    // unchanged folder compare equal.
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh fixture object, and with it its own folder holding a copy of the stopper.
// A test adds settings with write_settings or record_process, starts a converter if it needs one,
// and then calls run.
class StopperProgram : public ::testing::Test {
protected:
    void SetUp() override { copy_program(PIXAVO_STOPPER_PROGRAM, stopper_); }

    void write_settings(std::string_view text) { write_file(folder_ / "Pixavo_imgmill.ini", text); }

    // Records the number as decimal text, so 4321 becomes "ID=4321" and -1 becomes "ID=-1". The
    // other section, the CRLF line ends and the trailing comment are there so that a rewrite of
    // the file by the stopper would show in a byte comparison.
    void record_process(pid_t pid) {
        write_settings("[FOLDERS]\r\nsource=/nowhere\r\n[PROCESS]\r\nID=" + std::to_string(pid) +
                       "\r\n; kept as it is\r\n");
    }

    // Runs the stopper to its end. Problems are reported with ADD_FAILURE because the ASSERT
    // macros return without a value and cannot be used in a function that returns one; the default
    // result handed back then fails the caller's exit code check as well.
    StopperRun run(const std::vector<std::string>& extra_environment = {}) {
        auto child = ChildProcess::start(stopper_, {}, environment_with(extra_environment));
        if (!child) {
            ADD_FAILURE() << "the stopper could not be started";
            return {};
        }
        // The pipes are read only after this wait, so what the stopper writes has to fit into
        // them. With more, it would block in its write until the time limit is reached.
        const std::optional<int> status = child->wait();
        if (!status) {
            ADD_FAILURE() << "the stopper did not end";
            return {};
        }
        StopperRun result;
        result.exit_code = *status >= 0 ? *status : 128 - *status;
        result.output = child->remaining_output();
        result.errors = child->error_output();
        return result;
    }

    // Starts a stand-in converter: the test program copied to <folder>/Pixavo_imgmill, started
    // from there and ready (its signal setup done) when this returns.
    // `arguments` are passed on as the converter's own.
    static std::optional<ChildProcess> start_converter(const fs::path& folder,
                                                       bool ignore_term = false,
                                                       std::vector<std::string> arguments = {}) {
        const fs::path program = folder / "Pixavo_imgmill";
        copy_program(PIXAVO_CONVERTER_STAND_IN, program);
        if (ignore_term) {
            arguments.insert(arguments.begin(), "ignore-term");
        }
        auto child = ChildProcess::start(program, arguments, environment_with({}));
        if (child && child->read_output_line() != "ready") {
            return std::nullopt;
        }
        return child;
    }

    TempDir folder_;
    // Has to stay below folder_, since members are initialised in the order of declaration and
    // this path is built from the folder.
    fs::path stopper_ = folder_ / "stopper";
};

struct NothingRecordedCase {
    const char* name;
    std::optional<std::string_view> settings; // none: no settings file
};

// GoogleTest finds this overload through the namespace of the type and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const NothingRecordedCase& c, std::ostream* out) {
    *out << c.name;
}

class NothingRecorded : public StopperProgram,
                        public ::testing::WithParamInterface<NothingRecordedCase> {};

TEST_P(NothingRecorded, SaysNoProcessFoundAndExitsWithZero) {
    // No value means that no file is written at all, which is a different case from a file with
    // nothing useful in it.
    if (GetParam().settings) {
        write_settings(*GetParam().settings);
    }
    const StopperRun result = run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.errors, no_process);
    EXPECT_EQ(result.output, "");
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores. Zero has its own case because kill treats it as the caller's whole
// process group, not as one process.
INSTANTIATE_TEST_SUITE_P(
    Settings, NothingRecorded,
    ::testing::Values(NothingRecordedCase{"NoSettingsFile", std::nullopt},
                      NothingRecordedCase{"NoProcessSection", "[FOLDERS]\nsource=/nowhere\n"},
                      NothingRecordedCase{"NoIdKey", "[PROCESS]\nother=12\n"},
                      NothingRecordedCase{"EmptyId", "[PROCESS]\nID=\n"},
                      NothingRecordedCase{"ZeroId", "[process]\nid=0\n"},
                      NothingRecordedCase{"IdNotANumber", "[PROCESS]\nID=abc\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StopperProgram, SettingsFileThatCannotBeReadIsSaid) {
    const fs::path settings = folder_ / "Pixavo_imgmill.ini";
    const fs::path real = folder_ / "real.ini";
    write_file(real, "[PROCESS]\nID=1\n");
    // Each make function puts something other than a regular file at the settings path; says is
    // the part of the message that tells which obstacle was met.
    struct Case {
        const char* name;
        void (*make)(const fs::path& settings, const fs::path& real);
        std::string says;
    };
    const Case cases[] = {
        {"link", [](const fs::path& s, const fs::path& r) { fs::create_symlink(r, s); },
         "is a link"},
        {"folder", [](const fs::path& s, const fs::path&) { fs::create_directory(s); },
         std::strerror(EISDIR)},
        // Opening it must not wait for a writer: the stopper ends at once.
        {"fifo", [](const fs::path& s, const fs::path&) { ::mkfifo(s.c_str(), 0644); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(settings, real);
        const StopperRun result = run();
        EXPECT_EQ(result.exit_code, 0);
        // Only parts of the message are checked here, as the reason for a folder is the system's
        // own error text. The usual closing message must still follow it.
        EXPECT_NE(result.errors.find("settings file " + settings.string()), std::string::npos)
            << result.errors;
        EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
        EXPECT_TRUE(result.errors.ends_with(no_process)) << result.errors;
        // Frees the name for the next case. For the link this removes the link itself and leaves
        // real.ini in place; the folder can be removed because it is empty.
        fs::remove(settings);
    }
}

// A process identifier in settings that another user may have written is not acted on: it could
// name any process of this user's.
TEST_F(StopperProgram, SettingsThatOthersMayChangeAreRefusedAndNothingIsEnded) {
    if (!can_act_as_other_user()) {
        GTEST_SKIP() << "files of another user need root";
    }
    const fs::path settings = folder_ / "Pixavo_imgmill.ini";
    struct Case {
        const char* name;
        uid_t owner;
        mode_t file_mode;
        mode_t folder_mode;
        std::string reason; // empty: the converter is ended
    };
    // Each of the first three cases departs from an accepted setup in one point: owner, file mode
    // or folder mode. The last shows that 01777 is accepted where 0777 is not, because the sticky
    // bit keeps other users from renaming or deleting files they do not own.
    const Case cases[] = {
        {"another user's file", nobody, 0644, 0700, "it belongs to another user"},
        {"a file its group may write", 0, 0664, 0700, "other users may write it"},
        {"a folder everybody may write", 0, 0644, 0777,
         "other users may write in the folder " + folder_.path().string()},
        {"a sticky folder everybody may write", 0, 0644, 01777, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that a converter left alive by a refused case is killed and
        // reaped before the next round copies over its program file.
        auto converter = start_converter(folder_.path());
        ASSERT_TRUE(converter);
        record_process(converter->pid());
        // Owner and both modes are set afresh in every round, after the file is written, so no
        // case depends on what the one before it left.
        ASSERT_EQ(::chown(settings.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(settings.c_str(), c.file_mode), 0);
        ASSERT_EQ(::chmod(folder_.path().c_str(), c.folder_mode), 0);
        const StopperRun result = run();
        ::chmod(folder_.path().c_str(), 0700);
        if (c.reason.empty()) {
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(result.errors, "");
            EXPECT_TRUE(converter->wait());
            continue;
        }
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.errors, "stopper: The settings file " + settings.string() +
                                     " is not used: " + c.reason + ".\n" + no_process);
        EXPECT_TRUE(converter->running()) << "nothing is ended";
    }
}

TEST_F(StopperProgram, IdOfNoProcessCannotBeKilled) {
    // The identifier of a child that has ended and been reaped names no process any more.
    pid_t ended_pid = 0;
    {
        auto child = ChildProcess::start("/bin/true", {}, environment_with({}));
        ASSERT_TRUE(child);
        ASSERT_TRUE(child->wait());
        ended_pid = child->pid();
    }
    // As an argument to kill, -1 stands for every process the caller may signal, so it must be
    // answered like an identifier that names nothing.
    for (const pid_t id : {ended_pid, pid_t{-1}}) {
        SCOPED_TRACE(id);
        record_process(id);
        const StopperRun result = run();
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.errors, cannot_kill);
    }
}

// The recorded process is alive and belongs to the same user, but runs a different program. This
// is what happens when the system has given a stale identifier to something else.
TEST_F(StopperProgram, OtherProgramIsLeftAlive) {
    auto sleeper = ChildProcess::start("/bin/sleep", {"60"}, environment_with({}));
    ASSERT_TRUE(sleeper);
    record_process(sleeper->pid());

    const StopperRun result = run();

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.errors, no_process);
    EXPECT_TRUE(sleeper->running());
}

TEST_F(StopperProgram, ConverterOfAnotherFolderIsLeftAlive) {
    TempDir other_folder;
    // Same program content and same file name as a converter to be ended; only the folder differs,
    // so matching by name alone would fail here.
    auto converter = start_converter(other_folder.path());
    ASSERT_TRUE(converter);
    record_process(converter->pid());

    const StopperRun result = run();

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.errors, no_process);
    EXPECT_TRUE(converter->running());
}

TEST_F(StopperProgram, WorkerOfTheConverterIsLeftAlive) {
    // The converter starts its conversion workers from its own program file with the hidden
    // worker option; they end with the converter, and only the converter itself is stopped.
    auto worker = start_converter(folder_.path(), false, {"--conversion-worker", "2"});
    ASSERT_TRUE(worker);
    record_process(worker->pid());

    const StopperRun result = run();

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.errors, no_process);
    EXPECT_TRUE(worker->running());
}

struct ConverterCase {
    const char* name;
    bool ignores_term;
    // The signal that must have ended the converter, not merely one that was sent to it.
    int ending_signal;
};

void PrintTo(const ConverterCase& c, std::ostream* out) {
    *out << c.name;
}

class RunningConverter : public StopperProgram,
                         public ::testing::WithParamInterface<ConverterCase> {};

TEST_P(RunningConverter, IsEndedSilentlyAndSettingsStayUntouched) {
    auto converter = start_converter(folder_.path(), GetParam().ignores_term);
    ASSERT_TRUE(converter);
    record_process(converter->pid());
    const fs::path settings = folder_ / "Pixavo_imgmill.ini";
    const std::string settings_before = read_file(settings);
    const FileIdentity settings_identity = identity_of(settings);
    // Listed after the converter and the settings are in place, so a temporary or backup file left
    // by the stopper would show up as an extra name.
    const std::vector<std::string> names_before = names_in(folder_.path());

    const StopperRun result = run();

    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, "");
    // With a limit of zero the child is still checked once before the deadline counts. The stopper
    // must therefore not return until the converter has really ended.
    const std::optional<int> status = converter->wait(std::chrono::seconds(0));
    ASSERT_TRUE(status) << "the converter is still running";
    EXPECT_EQ(*status, -GetParam().ending_signal) << "ended by the signal";
    EXPECT_EQ(read_file(settings), settings_before);
    EXPECT_EQ(identity_of(settings), settings_identity);
    EXPECT_EQ(names_in(folder_.path()), names_before);
}

INSTANTIATE_TEST_SUITE_P(Signals, RunningConverter,
                         ::testing::Values(ConverterCase{"HonoursTerm", false, SIGTERM},
                                           ConverterCase{"IgnoresTerm", true, SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StopperProgram, ConverterWhoseProgramFileWasReplacedIsEnded) {
    auto converter = start_converter(folder_.path());
    ASSERT_TRUE(converter);
    record_process(converter->pid());
    // A reinstall puts a new program file in place while the old one keeps running.
    fs::remove(folder_ / "Pixavo_imgmill");
    // The old file was removed first, so this creates a new file instead of writing into the one
    // being executed. The recorded process now runs a file that no longer has a name in the
    // folder.
    copy_program(PIXAVO_CONVERTER_STAND_IN, folder_ / "Pixavo_imgmill");

    const StopperRun result = run();

    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.errors, "");
    // The converter has not been reaped yet, but running() already reports an ended child as not
    // running; the destructor reaps it afterwards.
    EXPECT_FALSE(converter->running());
}

// The stopper never aborts or waits for a box nobody can see: a display that cannot be reached,
// or a platform without a screen, sends the message to standard error with the usual exit code.
class UnusableDisplay : public StopperProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnusableDisplay, MessageGoesToStandardError) {
    // The runtime folder points at the test's own folder, which has no display socket in it. No
    // settings are written, so the expected message is the one for no process.
    const StopperRun result = run({GetParam(), "XDG_RUNTIME_DIR=" + folder_.path().string()});
    EXPECT_EQ(result.exit_code, 0);
    // Only the end is compared, which leaves room for other lines on standard error before the
    // message.
    EXPECT_TRUE(result.errors.ends_with(no_process)) << result.errors;
    EXPECT_EQ(result.output, "");
}

INSTANTIATE_TEST_SUITE_P(Environment, UnusableDisplay,
                         ::testing::Values("DISPLAY=:9999",
                                           "WAYLAND_DISPLAY=pixavo-no-such-display",
                                           "QT_QPA_PLATFORM=offscreen"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // Cuts the entry at the equals sign, so "DISPLAY=:9999" gives the
                             // test name "DISPLAY"; the characters after it are not all allowed in
                             // a test name.
                             return name.substr(0, name.find('='));
                         });

} // namespace
} // namespace pixavo::testing
