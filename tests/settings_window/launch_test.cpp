// "Launch": the settings saved, the picked files handed over in the selection file, and the real
// converter started beside the window.
#include "picker_fixture.h"

#include "child_process.h"
#include "locations.h"
#include "process_table.h"
#include "selection_file.h"
#include "unique_fd.h"

#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>

namespace pixavo::testing {
namespace {

using namespace std::chrono_literals;

class LaunchTest : public PickerTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The converter is started detached; as the nearest subreaper this process can still
        // wait for it once the test ends it.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
        savedTmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString((dir / "tmp").string()));
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "out");
        fs::copy_file(PIXAVO_CONVERTER, install() / "Pixavo_imgmill");
        const fs::path windows =
            fs::path(PIXAVO_CONVERTER).parent_path() / "pixavo_imgmill_window.so";
        fs::copy_file(windows, install() / windows.filename());
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
            fs::copy_file(PIXAVO_SAMPLE_JPEG, dir / "src" / name);
        }
        settings("[FOLDERS]\nsource=" + (dir / "src").string() + "\ntarget=" +
                 (dir / "out").string() + "\n[PARAMS]\nimage_type=7\n[PDF]\nname=all\n");
    }
    void TearDown() override {
        WindowTest::TearDown();
        if (hadTmpdir) {
            qputenv("TMPDIR", savedTmpdir);
        } else {
            qunsetenv("TMPDIR");
        }
    }

    fs::path selection() const { return temp() / "p.log"; }
    fs::path job_log() const { return temp() / "pixavo_imgmill.log"; }
    std::string log_text() const { return fs::exists(job_log()) ? read_file(job_log()) : ""; }

    // Launches and returns the converter's process identifier, when one was started.
    std::optional<pid_t> launch() {
        std::optional<pid_t> started;
        const auto connection =
            QObject::connect(window.get(), &SettingsWindow::converterStarted,
                             [&](qint64 pid) { started = static_cast<pid_t>(pid); });
        button("launchButton")->click();
        QObject::disconnect(connection);
        return started;
    }

    // Waits for the job's summary, then ends the converter, which waits at its closing question.
    void finish(pid_t converter, const std::string& summary) {
        EXPECT_TRUE(eventually([&] { return log_text().find(summary) != std::string::npos; }))
            << log_text();
        ::kill(converter, SIGTERM);
        int status = 0;
        EXPECT_EQ(::waitpid(converter, &status, 0), converter);
    }

    bool hadTmpdir = false;
    QByteArray savedTmpdir;
};

TEST_F(LaunchTest, PickedFilesGoToTheSelectionFileAndTheConverterRunsThem) {
    open();
    show();
    const std::vector<std::string> picked{(dir / "src" / "a.jpg").string(),
                                          (dir / "src" / "c.jpg").string(),
                                          (dir / "src" / "d.jpg").string()};
    window->selection().assign(picked);
    const auto converter = launch();
    ASSERT_TRUE(converter);
    EXPECT_TRUE(window->isVisible()) << "the window stays open";
    EXPECT_EQ(ini_entries(selection()),
              (std::map<std::string, std::string>{
                  {"FILES/0", picked[0]}, {"FILES/1", picked[1]}, {"FILES/2", picked[2]}}));
    finish(*converter, "converted files: 3");
    EXPECT_EQ(entry_names(dir / "out"), (std::set<std::string>{"a.png", "c.png", "d.png"}));
    EXPECT_EQ(window->selection().paths(), picked) << "the selection is kept";
    EXPECT_TRUE(boxes.shown.empty());

    // "Select files" empties the list; the next launch removes the selection file and the
    // converter takes the whole source folder.
    button("selectFilesButton")->click();
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    const auto second = launch();
    ASSERT_TRUE(second);
    EXPECT_FALSE(fs::exists(selection()));
    finish(*second, "converted files: 4");
    EXPECT_EQ(entry_names(dir / "out"),
              (std::set<std::string>{"a.png", "b.png", "c.png", "d.png"}));
}

// Another user holds the usual name of the private temporary folder: the window and the converter
// it starts both find the user's own folder in the cache folder, for the picked files, the job log
// and the temporary folder the window shows.
TEST_F(LaunchTest, ATemporaryFolderNameTakenByAnotherUserLeadsAllToTheSameFolder) {
    fs::remove_all(temp());
    fs::create_directory_symlink(dir / "elsewhere", temp());
    const bool hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((dir / "cache").string()));
    const fs::path fallback = dir / "cache" / temp().filename();
    const auto folder = private_temp_folder();
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, fallback);
    placesTemp = *folder;

    open();
    show();
    EXPECT_EQ(edit("tempPathEdit")->text().toStdString(), fallback.string() + "/");
    const std::vector<std::string> picked{(dir / "src" / "b.jpg").string()};
    window->selection().assign(picked);
    const auto converter = launch();
    ASSERT_TRUE(converter);
    EXPECT_EQ(ini_entries(fallback / "p.log"),
              (std::map<std::string, std::string>{{"FILES/0", picked[0]}}));
    const fs::path log = fallback / "pixavo_imgmill.log";
    EXPECT_TRUE(eventually([&] {
        return fs::exists(log) && read_file(log).find("converted files: 1") != std::string::npos;
    }));
    ::kill(*converter, SIGTERM);
    int status = 0;
    EXPECT_EQ(::waitpid(*converter, &status, 0), *converter);
    EXPECT_EQ(entry_names(dir / "out"), (std::set<std::string>{"b.png"}));

    button("lastLogButton")->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(log.string())));
    EXPECT_TRUE(boxes.shown.empty());
    hadCache ? qputenv("XDG_CACHE_HOME", savedCache) : qunsetenv("XDG_CACHE_HOME");
}

TEST_F(LaunchTest, TheFilesTickedInTheSelectionDialogAreTheOnesConverted) {
    open();
    show();
    ASSERT_TRUE(pick(dir / "src", false));
    ASSERT_EQ(list()->topLevelItemCount(), 4);
    row_of(dir / "src" / "b.jpg")->setCheckState(0, Qt::Unchecked);
    std::vector<std::string> ticked = shown_paths();
    std::erase(ticked, (dir / "src" / "b.jpg").string());
    press("okButton");
    EXPECT_EQ(window->selection().paths(), ticked);

    const auto converter = launch();
    ASSERT_TRUE(converter);
    EXPECT_EQ(ini_entries(selection()),
              (std::map<std::string, std::string>{
                  {"FILES/0", ticked[0]}, {"FILES/1", ticked[1]}, {"FILES/2", ticked[2]}}));
    finish(*converter, "converted files: 3");
    EXPECT_EQ(entry_names(dir / "out"), (std::set<std::string>{"a.png", "c.png", "d.png"}));
    EXPECT_TRUE(boxes.shown.empty());
}

// A file whose name the selection file cannot hold is listed but not picked; the launch goes on
// with the others.
TEST_F(LaunchTest, ANameWithALineBreakIsLeftOutAndTheOthersAreConverted) {
    fs::copy_file(PIXAVO_SAMPLE_JPEG, dir / "src" / "e\nf.jpg");
    open();
    show();
    ASSERT_TRUE(pick(dir / "src", false));
    ASSERT_EQ(list()->topLevelItemCount(), 5);
    trigger("tickAllAction");
    press("okButton");
    EXPECT_EQ(window->selection().size(), 4u);

    const auto converter = launch();
    ASSERT_TRUE(converter);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(read_selection_file(selection())->size(), 4u);
    finish(*converter, "converted files: 4");
    EXPECT_EQ(entry_names(dir / "out"),
              (std::set<std::string>{"a.png", "b.png", "c.png", "d.png"}));
}

// The window is no subreaper, and the converter it starts is not its child: when that converter
// has ended, nothing is left for the window to reap, launch after launch.
TEST_F(LaunchTest, AConverterThatEndedLeavesNoZombieBehindTheWindow) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 0); // as the settings window runs
    open();
    show();
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        fs::remove(job_log());
        const auto converter = launch();
        ASSERT_TRUE(converter);
        // Names this converter even once it has ended, whoever reaps it.
        const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, *converter, 0)));
        ASSERT_TRUE(process) << "the converter has ended before it could be watched";
        EXPECT_TRUE(eventually([&] {
            return log_text().find("converted files: 4") != std::string::npos;
        })) << log_text();
        // It waits at its closing question, which a stop closes.
        EXPECT_EQ(::syscall(SYS_pidfd_send_signal, process.get(), SIGTERM, nullptr, 0), 0);
        pollfd ended{process.get(), POLLIN, 0};
        ASSERT_EQ(::poll(&ended, 1, 60000), 1) << "the converter did not end";
        EXPECT_EQ(zombie_children_of(::getpid()), std::vector<pid_t>{});
        EXPECT_EQ(children_of(::getpid()), std::vector<pid_t>{});
    }
}

// A fresh install: the shipped settings file, the source and target folders chosen in the window,
// and "Launch" saves and starts the converter at the first press, which converts the folder into
// the shipped format.
TEST_F(LaunchTest, TheShippedSettingsLaunchOnceTheFoldersAreChosen) {
    fs::copy_file(fs::path(PIXAVO_DIST_DIR) / "Pixavo_imgmill.ini", ini(),
                  fs::copy_options::overwrite_existing);
    open();
    show();
    type(edit("sourceEdit"), QString::fromStdString((dir / "src").string()));
    type(edit("targetEdit"), QString::fromStdString((dir / "out").string()));
    const auto converter = launch();
    ASSERT_TRUE(converter);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().message.text.toStdString();
    finish(*converter, "converted files: 4");
    EXPECT_EQ(entry_names(dir / "out"),
              (std::set<std::string>{"a.png", "b.png", "c.png", "d.png"}));
}

TEST_F(LaunchTest, AFailedSaveLaunchesNothing) {
    write_selection_file(selection(), {"/old/pick.jpg"});
    open();
    window->selection().assign({(dir / "src" / "a.jpg").string()});
    edit("targetEdit")->clear();
    EXPECT_FALSE(launch());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].message.text, "Please choose a target folder");
    const Message& notSaved = boxes.shown[1].message;
    EXPECT_EQ(notSaved.caption, "Pixavo_imgmill");
    EXPECT_EQ(notSaved.text, "Cannot save setup, process not launched!");
    EXPECT_EQ(notSaved.icon, MessageIcon::error);
    EXPECT_EQ(notSaved.buttons, MessageButtons::ok);
    EXPECT_EQ(read_selection_file(selection()), std::vector<std::string>{"/old/pick.jpg"});
    EXPECT_FALSE(fs::exists(job_log()));
}

// The user turns the delete option off, but the settings file cannot take the change: the converter
// must not run on the old settings, which would delete every source.
TEST_F(LaunchTest, SettingsThatCannotBeWrittenLaunchNothing) {
    settings("[FOLDERS]\nsource=" + (dir / "src").string() + "\ntarget=" + (dir / "out").string() +
             "\n[PARAMS]\nimage_type=7\ndelete=1\nmove=0\n[PDF]\nname=all\n");
    fs::permissions(ini(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    open();
    radio("nothingRadio")->click();
    EXPECT_FALSE(launch());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[0].message.text.startsWith("The settings could not be saved in " +
                                                       QString::fromStdString(ini().string())))
        << boxes.shown[0].message.text.toStdString();
    EXPECT_EQ(boxes.shown[1].message.text, "Cannot save setup, process not launched!");
    EXPECT_FALSE(fs::exists(job_log()));
    EXPECT_EQ(entry_names(dir / "src"),
              (std::set<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
}

// An old selection file that cannot be removed would make the converter take the old choice.
TEST_F(LaunchTest, AnOldSelectionThatCannotBeRemovedLaunchesNothing) {
    fs::create_directories(selection() / "in the way");
    open();
    EXPECT_FALSE(launch());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message.text, "Cannot launch the program!");
    EXPECT_FALSE(fs::exists(job_log()));
}

TEST_F(LaunchTest, ASelectionFileThatCannotBeWrittenLaunchesNothing) {
    // A folder in the selection file's place cannot be removed or replaced.
    fs::create_directories(selection() / "in the way");
    open();
    window->selection().assign({(dir / "src" / "a.jpg").string()});
    EXPECT_FALSE(launch());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message.text, "Cannot launch the program!");
    EXPECT_EQ(boxes.shown[0].message.icon, MessageIcon::error);
    EXPECT_EQ(ini_entries(ini())["PDF/dpi"], "72") << "the settings were saved";
    EXPECT_FALSE(fs::exists(job_log()));
}

} // namespace
} // namespace pixavo::testing
