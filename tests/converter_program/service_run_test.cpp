// The systemd user unit of the hot folder, run as systemd runs it: its ExecStart command line, as
// the unit copy that runs the build's converter gives it, with the environment of a user service
// (a home and a configuration folder, no display, no terminal: standard input the null device,
// standard output and error not terminals). It scans as soon as it starts; its KillSignal ends it
// with a status that needs no restart, keeping the outputs and log lines of what it finished; a
// start that fails ends with a status that the unit's Restart lines restart.
#include "child_process.h"
#include "file_events.h"
#include "sample_images.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::count_of;
using testing::FileEvents;
using testing::make_jpeg;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The [Service] lines of a unit file: each key with its values in order (a key may repeat).
std::multimap<std::string, std::string> service_lines(const fs::path& unit) {
    std::multimap<std::string, std::string> lines;
    std::ifstream in(unit);
    std::string line;
    bool service = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            service = line == "[Service]";
            continue;
        }
        const auto equals = line.find('=');
        if (service && equals != std::string::npos) {
            lines.emplace(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return lines;
}

std::string only(const std::multimap<std::string, std::string>& lines, const std::string& key) {
    const auto [first, last] = lines.equal_range(key);
    EXPECT_EQ(std::distance(first, last), 1) << key;
    return first == last ? "" : first->second;
}

// The words of a value split at blanks.
std::vector<std::string> words(const std::string& value) {
    std::istringstream in(value);
    std::vector<std::string> result;
    for (std::string word; in >> word;) {
        result.push_back(word);
    }
    return result;
}

// Whether systemd starts the service again after its main process exited with `code`, as the
// unit's Restart, RestartPreventExitStatus and SuccessExitStatus lines say (exit codes only).
bool restarted(const std::multimap<std::string, std::string>& lines, int code) {
    const auto listed = [&](const std::string& key) {
        const auto [first, last] = lines.equal_range(key);
        for (auto line = first; line != last; ++line) {
            for (const std::string& word : words(line->second)) {
                if (word == std::to_string(code)) {
                    return true;
                }
            }
        }
        return false;
    };
    const std::string restart = only(lines, "Restart");
    if (listed("RestartPreventExitStatus")) {
        return false;
    }
    const bool clean = code == 0 || listed("SuccessExitStatus");
    return restart == "always" || (restart == "on-failure" && !clean);
}

// The private temporary folder of a converter started with TMPDIR=<root>/tmp.
fs::path private_folder(const fs::path& root) {
    return root / "tmp" / ("pixavo_imgmill-" + std::to_string(::geteuid()));
}

class Service : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string exec_start = only(unit, "ExecStart");
        command = words(exec_start);
        ASSERT_FALSE(command.empty());
        ASSERT_EQ(exec_start.find_first_of("\"'$%;\\"), std::string::npos)
            << "a plain command line: " << exec_start;
        // The command's program runs from a copy of its folder, so that the settings file it
        // takes (beside itself) is the test's, not the build's.
        const fs::path program = command.front();
        for (const auto& name :
             {"Pixavo_imgmill", "pixavo_imgmill_window.so", "pixavo_imgmill_pdf.so"}) {
            fs::copy_file(program.parent_path() / name, dir / "install" / name);
        }
        command.front() = (dir / "install" / program.filename()).string();
    }

    // Starts the command line with a user service's environment; a private TMPDIR keeps the test
    // away from any other converter of this user.
    void start() {
        const std::vector<std::string> environment{"HOME=" + (dir / "home").string(),
                                                   "XDG_CONFIG_HOME=" +
                                                       (dir / "home" / ".config").string(),
                                                   "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
                                                   "PATH=/usr/local/bin:/usr/bin:/bin",
                                                   "LANG=C.UTF-8",
                                                   "USER=tester",
                                                   "LOGNAME=tester",
                                                   "SHELL=/bin/sh",
                                                   "INVOCATION_ID=0123456789abcdef0123456789abcdef",
                                                   "TMPDIR=" + (dir / "tmp").string()};
        running.emplace(command.front(),
                        std::vector<std::string>(command.begin() + 1, command.end()), environment,
                        (dir / "journal.txt").string());
        ASSERT_GT(running->pid(), 0);
    }

    void settings(const std::string& folders) {
        write_file(dir / "install" / "Pixavo_imgmill.ini",
                   "[FOLDERS]\n" + folders +
                       "[PARAMS]\nscan=1\nscan_delay=60\nconvert_on_arrival=1\nmove=1\n"
                       "image_type=7\n");
    }

    fs::path job_log() const { return private_folder(dir.path()) / "pixavo_imgmill.log"; }
    std::string log_text() const { return fs::exists(job_log()) ? read_file(job_log()) : ""; }
    std::size_t cycles() const { return count_of(log_text(), "converted files: "); }

    struct Folders {
        explicit Folders(const fs::path& root) {
            for (const char* name :
                 {"install", "home", "runtime", "src", "out", "moved", "staging"}) {
                fs::create_directories(root / name);
            }
            fs::permissions(root / "runtime", fs::perms::owner_all);
            fs::create_directories(private_folder(root));
            fs::permissions(private_folder(root), fs::perms::owner_all);
        }
    };

    const std::multimap<std::string, std::string> unit = service_lines(PIXAVO_SERVICE_UNIT);
    std::vector<std::string> command;
    TempDir dir;
    Folders folders{dir.path()};
    FileEvents events{{private_folder(dir.path()), dir / "moved", dir / "out"}};
    std::optional<ChildProcess> running;
};

TEST_F(Service, ScansAsItStartsAndItsKillSignalEndsItWithAStatusThatIsNoFailure) {
    // The signal systemd stops the service with.
    const std::map<std::string, int> signals{
        {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};
    const auto kill_signal = signals.find(only(unit, "KillSignal"));
    ASSERT_NE(kill_signal, signals.end()) << only(unit, "KillSignal");
    settings("source=" + (dir / "src").string() + "\ntarget=" + (dir / "out").string() +
             "\nmove_path=" + (dir / "moved").string() + "\n");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(events.until([&] { return cycles() == 1; })) << read_file(dir / "journal.txt");

    ASSERT_TRUE(make_jpeg(dir / "staging" / "a.jpg", 64, 48, 1));
    fs::rename(dir / "staging" / "a.jpg", dir / "src" / "a.jpg");
    ASSERT_TRUE(events.until([&] {
        return fs::exists(dir / "moved" / "a.jpg") && fs::exists(dir / "out" / "a.png") &&
               cycles() == 2;
    })) << log_text();

    ::kill(running->pid(), kill_signal->second);
    const std::optional<int> code = running->wait(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(restarted(unit, *code));
    EXPECT_TRUE(fs::exists(dir / "out" / "a.png"));
    EXPECT_EQ(count_of(log_text(), (dir / "src" / "a.jpg").string() + " converted\r\n"), 1u)
        << log_text();
    EXPECT_NE(read_file(dir / "journal.txt")
                  .find("Pixavo_imgmill: " + (dir / "src").string() + ": 1 converted, 0 failed\n"),
              std::string::npos)
        << read_file(dir / "journal.txt");
}

TEST_F(Service, AStartThatFailsEndsWithAStatusTheUnitRestarts) {
    settings("target=" + (dir / "out").string() + "\n"); // no source folder
    ASSERT_NO_FATAL_FAILURE(start());
    const std::optional<int> code = running->wait(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_TRUE(restarted(unit, *code)) << "exit status " << *code;
    EXPECT_NE(read_file(dir / "journal.txt").find("source"), std::string::npos)
        << read_file(dir / "journal.txt");
}

} // namespace
} // namespace pixavo
