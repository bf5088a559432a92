// The desktop's notifications of a scanning converter: the texts and actions of a cycle's notice,
// and the real converter talking to a real notification service of the test's own on a private
// session bus (dbus-run-session): one notification for a cycle that converted or failed
// something, none for a cycle that did nothing, its action opening the target folder or the job
// log with the desktop's opener (xdg-open, sent to a desktop program of the test's own); without a
// bus, or with a bus that never answers, the scan converts as ever and stops at once.
#include "child_process.h"
#include "cycle_notice.h"
#include "file_events.h"
#include "process_table.h"
#include "sample_images.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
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

TEST(CycleNotice, SaysWhatACycleConvertedOrFailedAndWhatItsActionOpens) {
    struct Case {
        unsigned handled, converted;
        std::string target;
        std::optional<CycleNotice> notice;
    };
    const fs::path log = "/tmp/pixavo_imgmill-1/pixavo_imgmill.log";
    const Case cases[] = {
        {0, 0, "/home/ann/Out", std::nullopt},
        {12, 12, "/home/ann/Out",
         CycleNotice{"12 pictures converted into ~/Out", "", "Open the folder", "/home/ann/Out"}},
        {1, 1, "/home/ann/Out",
         CycleNotice{"1 picture converted into ~/Out", "", "Open the folder", "/home/ann/Out"}},
        {1, 1, "/srv/out",
         CycleNotice{"1 picture converted into /srv/out", "", "Open the folder", "/srv/out"}},
        {2, 0, "/home/ann/Out",
         CycleNotice{"2 pictures could not be converted: see the log", "", "Show the log", log}},
        {13, 12, "/home/ann/Out",
         CycleNotice{"1 picture could not be converted: see the log",
                     "12 pictures converted into ~/Out", "Show the log", log}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.handled) + " handled, " + std::to_string(c.converted) +
                     " converted");
        EXPECT_EQ(cycle_notice(c.handled, c.converted, c.target, log, "/home/ann"), c.notice);
    }
}

TEST(CycleNotice, ShowsTheHomeFolderAsATildeAndGivesTheOpenerAFileUrl) {
    const std::pair<std::string, std::string> homes[] = {
        {"/home/ann/Out", "~/Out"},
        {"/home/ann", "~"},
        {"/home/ann/", "~/"},
        {"/home/anne/Out", "/home/anne/Out"},
        {"relative/Out", "relative/Out"},
    };
    for (const auto& [path, shown] : homes) {
        EXPECT_EQ(home_shown(path, "/home/ann/"), shown) << path;
    }
    EXPECT_EQ(home_shown("/home/ann/Out", ""), "/home/ann/Out");
    EXPECT_EQ(home_shown("/Out", "/"), "/Out");
    EXPECT_EQ(opener_url("/home/ann/-x y/é%.log"), "file:///home/ann/-x%20y/%C3%A9%25.log");
}

// The private temporary folder of the converters started with TMPDIR=<root>/tmp.
fs::path private_folder(const fs::path& root) {
    return root / "tmp" / ("pixavo_imgmill-" + std::to_string(::geteuid()));
}

// A notification service of the test's own on a bus of its own (notification_receiver.py), for
// the life of the object.
class NotificationService {
public:
    explicit NotificationService(const fs::path& record) : record_(record) {
        fs::create_directories(record);
        FileEvents started({record});
        service_.emplace("/usr/bin/dbus-run-session",
                         std::vector<std::string>{"--", "/usr/bin/python3",
                                                  PIXAVO_NOTIFICATION_RECEIVER, record.string()},
                         std::vector<std::string>{"PATH=/usr/bin:/bin"});
        started.until([&] { return fs::exists(record / "address") || !service_->running(); });
    }
    ~NotificationService() {
        if (fs::exists(record_ / "control")) {
            command("quit");
            EXPECT_EQ(service_->wait(60s), 0);
        }
    }
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    std::string address() const {
        return fs::exists(record_ / "address") ? read_file(record_ / "address") : "";
    }
    // The record of the notification the service numbered `id`, empty while it has none.
    std::string notification(int id) const {
        const fs::path file = record_ / ("notify-" + std::to_string(id) + ".json");
        return fs::exists(file) ? read_file(file) : "";
    }
    void command(const std::string& line) const {
        std::ofstream(record_ / "control") << line << "\n";
    }

private:
    fs::path record_;
    std::optional<ChildProcess> service_;
};

class Notification : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(PIXAVO_CONVERTER, dir / "install" / "Pixavo_imgmill");
        fs::copy_file(PIXAVO_WINDOW_LIBRARY, dir / "install" / "pixavo_imgmill_window.so");
        fs::copy_file(PIXAVO_PDF_LIBRARY, dir / "install" / "pixavo_imgmill_pdf.so");
        write_file(dir / "install" / "Pixavo_imgmill.ini",
                   "[FOLDERS]\nsource=" + src().string() + "\ntarget=" + out().string() +
                       "\nmove_path=" + (dir / "moved").string() +
                       "\n[PARAMS]\nscan=1\nscan_delay=60\nconvert_on_arrival=1\nmove=1\n"
                       "image_type=7\n");
        make_desktop();
    }
    void TearDown() override {
        if (scanning) {
            ::kill(scanning->pid(), SIGTERM);
            EXPECT_EQ(scanning->wait(60s), 0) << stderr_text();
        }
    }

    fs::path src() const { return dir / "src"; }
    fs::path out() const { return dir / "Out"; }
    fs::path job_log() const { return private_folder(dir.path()) / "pixavo_imgmill.log"; }
    fs::path opened() const { return dir / "desktop" / "opened.txt"; }
    std::string log_text() const { return fs::exists(job_log()) ? read_file(job_log()) : ""; }
    std::size_t cycles() const { return count_of(log_text(), "converted files: "); }
    std::string stderr_text() const {
        return fs::exists(dir / "stderr.txt") ? read_file(dir / "stderr.txt") : "";
    }

    // xdg-open's generic desktop, with folders and text files going to a program that notes the
    // path it was given (written whole before its name appears).
    void make_desktop() {
        const fs::path desktop = dir / "desktop";
        fs::create_directories(desktop / "data" / "applications");
        fs::create_directories(desktop / "config");
        const fs::path program = desktop / "opener.sh";
        write_file(program, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + opened().string() +
                                ".tmp'\nmv '" + opened().string() + ".tmp' '" + opened().string() +
                                "'\n");
        fs::permissions(program, fs::perms::owner_all);
        write_file(desktop / "data" / "applications" / "pixavo-test-opener.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + program.string() +
                       " %f\n");
        write_file(desktop / "config" / "mimeapps.list",
                   "[Default Applications]\ninode/directory=pixavo-test-opener.desktop\n"
                   "text/plain=pixavo-test-opener.desktop\n"
                   "text/x-log=pixavo-test-opener.desktop\n");
    }

    // Starts the scan with `bus` as its session bus (none: no DBUS_SESSION_BUS_ADDRESS), and
    // waits until its first cycle is over and it waits for arrivals.
    void start_scan(const std::string& bus) {
        const fs::path desktop = dir / "desktop";
        std::vector<std::string> environment{"PATH=/usr/bin:/bin",
                                             "HOME=" + dir.path().string(),
                                             "TMPDIR=" + (dir / "tmp").string(),
                                             "XDG_CONFIG_HOME=" + (desktop / "config").string(),
                                             "XDG_DATA_HOME=" + (desktop / "data").string(),
                                             "XDG_CURRENT_DESKTOP=X-Generic",
                                             "DISPLAY=:79",
                                             "BROWSER=false"};
        if (!bus.empty()) {
            environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
        }
        scanning = std::make_unique<ChildProcess>(dir / "install" / "Pixavo_imgmill",
                                                  std::vector<std::string>{}, environment,
                                                  (dir / "stderr.txt").string());
        ASSERT_TRUE(events.until([&] { return cycles() == 1; })) << log_text();
        ASSERT_TRUE(testing::eventually([&] { return testing::polling(scanning->pid(), 2); }));
    }

    // A picture moved into the source folder, made beside it first; `broken`: a file with a JPEG
    // name that holds no picture.
    void arrive(const std::string& name, unsigned seed, bool broken = false) {
        const fs::path staged = dir / "staging" / name;
        if (broken) {
            write_file(staged, "not a picture");
        } else {
            ASSERT_TRUE(make_jpeg(staged, 64, 48, seed));
        }
        fs::rename(staged, src() / name);
    }

    // The folders of a case, made before the test's watch of them.
    struct Folders {
        explicit Folders(const fs::path& root) {
            for (const char* name :
                 {"install", "src", "Out", "moved", "staging", "desktop", "service"}) {
                fs::create_directories(root / name);
            }
            fs::create_directories(private_folder(root));
            fs::permissions(private_folder(root), fs::perms::owner_all);
        }
    };

    TempDir dir;
    Folders folders{dir.path()};
    FileEvents events{
        {private_folder(dir.path()), dir / "moved", src(), dir / "desktop", dir / "service"}};
    std::unique_ptr<ChildProcess> scanning;
};

TEST_F(Notification, ACycleThatConvertedOrFailedTellsTheServiceAndItsActionOpensTheFolderOrLog) {
    NotificationService service(dir / "service");
    ASSERT_FALSE(service.address().empty()) << "the notification service started";
    ASSERT_NO_FATAL_FAILURE(start_scan(service.address()));

    // The first cycle found nothing: the first notification is that of the converted picture.
    arrive("a.jpg", 1);
    ASSERT_TRUE(events.until([&] { return !service.notification(1).empty(); })) << log_text();
    EXPECT_EQ(service.notification(1),
              R"({"app": "Pixavo_imgmill", "summary": "1 picture converted into ~/Out", )"
              R"("body": "", "actions": ["default", "Open the folder"]})");
    EXPECT_TRUE(fs::exists(out() / "a.png"));
    service.command("invoke 1 default");
    ASSERT_TRUE(events.until([&] { return fs::exists(opened()); }));
    EXPECT_EQ(read_file(opened()), out().string() + "\n");
    fs::remove(opened());

    // A picture that cannot be converted: the failure, with the log to open.
    arrive("broken.jpg", 2, true);
    ASSERT_TRUE(events.until([&] { return !service.notification(2).empty(); })) << log_text();
    EXPECT_EQ(service.notification(2),
              R"({"app": "Pixavo_imgmill", "summary": "1 picture could not be converted: )"
              R"(see the log", "body": "", "actions": ["default", "Show the log"]})");
    // An action of a notification this converter never sent opens nothing; that of its own does.
    service.command("invoke 77 default");
    service.command("invoke 2 default");
    ASSERT_TRUE(events.until([&] { return fs::exists(opened()); }));
    EXPECT_EQ(read_file(opened()), job_log().string() + "\n");

    // One notification for each of the two cycles that did something, none for the others.
    ASSERT_TRUE(testing::eventually([&] { return testing::polling(scanning->pid(), 2); }));
    EXPECT_EQ(cycles(), 3u) << log_text();
    EXPECT_EQ(service.notification(3), "");
}

// Without a session bus nothing is tried; a bus that takes the connection and never answers
// holds up nothing. Either way the scan converts, says its line, and stops at once on SIGTERM.
TEST_F(Notification, WithoutABusOrWithABusThatNeverAnswersTheScanConvertsAndStops) {
    const fs::path silent = dir / "silent-bus";
    UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listening);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(silent.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, silent.c_str());
    ASSERT_EQ(::bind(listening.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening.get(), 4), 0);

    const std::pair<const char*, std::string> buses[] = {
        {"no session bus", ""}, {"a bus that never answers", "unix:path=" + silent.string()}};
    unsigned seed = 10;
    for (const auto& [what, bus] : buses) {
        SCOPED_TRACE(what);
        fs::remove(job_log());
        ASSERT_NO_FATAL_FAILURE(start_scan(bus));
        const std::string name = "p" + std::to_string(seed) + ".jpg";
        arrive(name, seed++);
        ASSERT_TRUE(events.until([&] { return fs::exists(dir / "moved" / name) && cycles() == 2; }))
            << log_text();
        EXPECT_TRUE(fs::exists(out() / (fs::path(name).stem().string() + ".png")));
        ::kill(scanning->pid(), SIGTERM);
        EXPECT_EQ(scanning->wait(60s), 0) << stderr_text();
        scanning.reset();
        EXPECT_NE(
            stderr_text().find("Pixavo_imgmill: " + src().string() + ": 1 converted, 0 failed\n"),
            std::string::npos)
            << stderr_text();
    }
}

} // namespace
} // namespace pixavo
