// A desktop of the test's own for the real xdg-open, in the environment of the test process for
// the life of the object: xdg-open's generic desktop with a display named, text, HTML and JPEG
// files going to one desktop program of the test's choice, and a browser that fails. Every
// variable it changes is restored when it goes.
#pragma once

#include "temp_dir.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QtGlobal>

#include <filesystem>
#include <map>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/types.h>

namespace pixavo::testing {

class TestDesktop {
public:
    enum class Program {
        failing,    // exits non-zero at once, as a terminal editor does without a terminal
        succeeding, // notes the file it was given and exits with 0
        lingering,  // notes the file and stays open, as a viewer does until the user closes it
    };

    explicit TestDesktop(Program program) {
        const auto applications = dir / "data" / "applications";
        std::filesystem::create_directories(applications);
        std::filesystem::create_directories(dir / "config");
        std::string exec = "false";
        if (program != Program::failing) {
            exec = (dir / "viewer.sh").string();
            // Its open descriptors and the file it was given, each written whole before its name
            // appears; a lingering one then notes its process identifier and sleeps as itself.
            std::string script =
                "#!/bin/sh\n"
                "ls -l /proc/$$/fd/ > '" +
                (dir / "fds.tmp").string() + "'\n" + "mv '" + (dir / "fds.tmp").string() + "' '" +
                fds_record().string() + "'\n" + "printf '%s\\n' \"$1\" > '" +
                (dir / "opened.tmp").string() + "'\n" + "mv '" + (dir / "opened.tmp").string() +
                "' '" + opened_record().string() + "'\n";
            if (program == Program::lingering) {
                script += "echo $$ > '" + (dir / "pid.tmp").string() + "'\n" + "mv '" +
                          (dir / "pid.tmp").string() + "' '" + (dir / "pid").string() + "'\n" +
                          "exec sleep 120\n";
            }
            write_file(exec, script);
            std::filesystem::permissions(exec, std::filesystem::perms::owner_all);
        }
        write_file(applications / "pixavo-test-viewer.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test viewer\nExec=" + exec + " %f\n");
        write_file(dir / "config" / "mimeapps.list", "[Default Applications]\n"
                                                     "text/plain=pixavo-test-viewer.desktop\n"
                                                     "text/html=pixavo-test-viewer.desktop\n"
                                                     "image/jpeg=pixavo-test-viewer.desktop\n");

        set("XDG_CONFIG_HOME", (dir / "config").string());
        set("XDG_DATA_HOME", (dir / "data").string());
        // The generic desktop, whatever desktop the tests run in: xdg-open then asks the
        // mimeapps.list above, the desktop files above and, for a display, not the session.
        set("XDG_CURRENT_DESKTOP", "X-Generic");
        set("DISPLAY", ":79");
        set("BROWSER", "false");
    }

    ~TestDesktop() {
        if (const auto pid = lingering_pid()) {
            ::kill(*pid, SIGKILL);
        }
        for (const auto& [name, value] : saved) {
            if (value) {
                qputenv(name.c_str(), *value);
            } else {
                qunsetenv(name.c_str());
            }
        }
    }

    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // Sets a variable of the test process until the desktop goes.
    void set(const std::string& name, const std::string& value) {
        if (saved.find(name) == saved.end()) {
            saved[name] = qEnvironmentVariableIsSet(name.c_str())
                              ? std::optional<QByteArray>(qgetenv(name.c_str()))
                              : std::nullopt;
        }
        qputenv(name.c_str(), QByteArray::fromStdString(value));
    }

    // The exit code of the real xdg-open for `url` in this desktop; -1 when it did not end
    // normally.
    static int xdg_open_exit_code(const QString& url) {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start("xdg-open", {url});
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // What the desktop program wrote: the file it was given (one line) and the list of its open
    // descriptors; each appears once written whole.
    std::filesystem::path opened_record() const { return dir / "opened.txt"; }
    std::filesystem::path fds_record() const { return dir / "fds.txt"; }
    // A lingering program's process identifier, once it has noted it.
    std::optional<pid_t> lingering_pid() const {
        const std::string text = read_file(dir / "pid");
        if (text.empty()) {
            return std::nullopt;
        }
        return static_cast<pid_t>(std::stol(text));
    }
    // Whether the lingering program still runs (an ended one waiting to be reaped does not).
    bool lingering_alive() const {
        const auto pid = lingering_pid();
        if (!pid) {
            return false;
        }
        // The state follows the parenthesised name in /proc/<pid>/stat.
        const std::string stat = read_file("/proc/" + std::to_string(*pid) + "/stat");
        const auto name_end = stat.rfind(')');
        return name_end != std::string::npos && name_end + 2 < stat.size() &&
               stat[name_end + 2] != 'Z' && stat[name_end + 2] != 'X';
    }

    TempDir dir;

private:
    std::map<std::string, std::optional<QByteArray>> saved;
};

} // namespace pixavo::testing
