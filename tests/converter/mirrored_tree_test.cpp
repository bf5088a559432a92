// A mirrored tree: the folders below the source folder repeated below the target folder
// (reproduce_path_from_source) and below the move folder (only_from_source), in the naming
// rules, in whole jobs of a three-level tree, with picked files, with names that meet, and in the
// scan cycles of a hot folder.
#include "jobs/run_job.h"
#include "locations.h"
#include "model/job_log.h"
#include "output_formats.h"
#include "placing/after_conversion.h"
#include "placing/output_naming.h"
#include "sample_images.h"
#include "selection_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::count_of;
using testing::make_jpeg;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(MirroredTreeNaming, FoldersBelowTheSourceFolder) {
    struct Case {
        std::string folder;
        std::string source;
        std::string expected;
    };
    const std::string here = fs::current_path().string();
    const Case cases[] = {
        {"/trip", "/trip/day1/a.jpg", "day1"},
        {"/trip", "/trip/day2/evening/c.jpg", "day2/evening"},
        {"/trip/", "/trip/day2/evening/c.jpg", "day2/evening"},
        {"/photos//trip", "/photos/trip//day1/./a.jpg", "day1"},
        // Directly in the source folder, or outside it: the top folder itself.
        {"/trip", "/trip/a.jpg", ""},
        {"/trip", "/elsewhere/day1/a.jpg", ""},
        {"/trip", "/trip2/day1/a.jpg", ""},
        {"/trip", "/trip/../elsewhere/a.jpg", ""},
        {"/trip/day1", "/trip/a.jpg", ""},
        {"", "/trip/day1/a.jpg", ""},
        {"/", "/trip/day1/a.jpg", "trip/day1"},
        // A relative source folder is taken from the current folder.
        {"trip", "trip/day1/a.jpg", "day1"},
        {"trip", here + "/trip/day2/b.jpg", "day2"},
        // Names are ordinary text.
        {"/Été", "/Été/back\\slash/a.jpg", "back\\slash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folders_below_source(c.folder, c.source), c.expected)
            << c.folder << " and " << c.source;
    }
}

// The third way of placing outputs and moved sources, beside the two others, with and without the
// flag that switches reproduction on.
TEST(MirroredTreeNaming, OutputsAndMovesOfEachWay) {
    struct Case {
        bool reproduce;
        bool from_root;
        bool from_source;
        const char* output;
        const char* moved;
    };
    const Case cases[] = {
        {true, false, true, "/out/day2/evening/c.bmp", "/m/day2/evening/c.jpg"},
        {true, true, true, "/out/day2/evening/c.bmp", "/m/day2/evening/c.jpg"}, // it wins
        {true, true, false, "/out/evening/c.bmp", "/m/evening/c.jpg"},
        {true, false, false, "/out/home/ann/trip/day2/evening/c.bmp",
         "/m/home/ann/trip/day2/evening/c.jpg"},
        {false, false, true, "/out/c.bmp", "/m/c.jpg"}, // alone it has no effect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reproduce) + std::to_string(c.from_root) +
                     std::to_string(c.from_source));
        JobSettings settings;
        settings.source = "/home/ann/trip";
        settings.move_path = "/m/";
        settings.reproduce_path = settings.reproduce_path_in_move = c.reproduce;
        settings.reproduce_path_from_root = settings.only_from_root = c.from_root;
        settings.reproduce_path_from_source = settings.only_from_source = c.from_source;
        const std::string source = "/home/ann/trip/day2/evening/c.jpg";
        EXPECT_EQ(output_path(output_formats[0], settings, "/out", source), c.output);
        EXPECT_EQ(move_destination(settings, source), c.moved);
    }
    // The output and the move keys are two choices.
    JobSettings outputs_only;
    outputs_only.source = "/trip";
    outputs_only.move_path = "/m";
    outputs_only.reproduce_path = outputs_only.reproduce_path_from_source = 1;
    outputs_only.reproduce_path_in_move = 1;
    EXPECT_EQ(output_path(output_formats[7], outputs_only, "/out", "/trip/day1/a.jpg"),
              "/out/day1/a.png");
    EXPECT_EQ(move_destination(outputs_only, "/trip/day1/a.jpg"), "/m/trip/day1/a.jpg");
}

// Every regular file below `folder`, by its path relative to it, with its bytes.
std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(folder).generic_string()] =
                read_file(entry.path());
        }
    }
    return files;
}

// Every regular file below `folder` by its relative path, with a digest of its pixels, or its bytes
// when it is no picture.
std::map<std::string, std::string> pictures_below(const fs::path& folder) {
    std::map<std::string, std::string> pictures = files_below(folder);
    for (auto& [name, bytes] : pictures) {
        if (const std::string pixels = testing::pixel_signature(folder / name); !pixels.empty()) {
            bytes = pixels;
        }
    }
    return pictures;
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        names.push_back(name);
    }
    return names;
}

class MirroredTree : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(trip());
        environment.settings_file = dir / "Pixavo_imgmill.ini";
        environment.temp_folder = *private_temp_folder_in(dir.path());
        environment.worker.argv = {PIXAVO_CONVERTER, "--conversion-worker"};
        JobLog::empty_file(job_log());
    }

    fs::path trip() const { return dir / "trip"; }
    fs::path job_log() const { return job_log_path(environment.temp_folder); }

    // The three levels of the tree.
    void make_tree() {
        unsigned seed = 1;
        for (const char* name : {"day1/a.jpg", "day2/b.jpg", "day2/evening/c.jpg"}) {
            fs::create_directories((trip() / name).parent_path());
            ASSERT_TRUE(make_jpeg(trip() / name, 64, 48, seed++));
        }
    }

    void settings(const fs::path& target, const fs::path& move_path, const std::string& params) {
        write_file(environment.settings_file,
                   "[FOLDERS]\nsource=" + trip().string() + "\ntarget=" + target.string() +
                       "\nmove_path=" + move_path.string() +
                       "\n[PARAMS]\nimage_type=" + std::to_string(format::png) + "\n" + params);
    }

    // Runs a job and gives its report.
    std::string job(std::vector<std::string> args = {}) {
        const std::size_t before = read_file(job_log()).size();
        EXPECT_EQ(run_job(environment, RunArguments{std::move(args)}, nullptr).code,
                  job_end::normal);
        return read_file(job_log()).substr(before);
    }

    TempDir dir;
    JobEnvironment environment;
};

const std::string mirrored_outputs = "reproduce_path=1\nreproduce_path_from_source=1\n";
const std::string mirrored_moves = "move=1\nreproduce_path_in_move=1\nonly_from_source=1\n";

// A recursive job mirrors the three levels below the target folder, and below the move folder
// when it moves the sources, whether the two lie beside the source folder or inside it (where
// the walk leaves them out).
TEST_F(MirroredTree, ARecursiveJobMirrorsTheTree) {
    struct Case {
        const char* what;
        fs::path target;
        fs::path move_path;
        bool moving;
    };
    const Case cases[] = {
        {"outputs beside the source folder", dir / "web", dir / "done", false},
        {"outputs and moves beside it", dir / "web", dir / "done", true},
        {"outputs and moves inside it", trip() / "web", trip() / "done", true},
    };
    const std::vector<std::string> outputs{"day1/a.png", "day2/b.png", "day2/evening/c.png"};
    const std::vector<std::string> moved{"day1/a.jpg", "day2/b.jpg", "day2/evening/c.jpg"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "web");
        fs::remove_all(dir / "done");
        fs::remove_all(trip());
        make_tree();
        const std::map<std::string, std::string> sources = files_below(trip());
        settings(c.target, c.move_path,
                 "recurse=1\n" + mirrored_outputs + (c.moving ? mirrored_moves : ""));

        const std::string report = job();

        EXPECT_NE(report.find("reproduce_path_from_source: \t1\r\n"), std::string::npos);
        EXPECT_NE(report.find("          only_from_source: \t" + std::string(c.moving ? "1" : "0") +
                              "\r\n"),
                  std::string::npos);
        EXPECT_NE(report.find("converted files: 3\r\n"), std::string::npos) << report;
        EXPECT_EQ(names_of(files_below(c.target)), outputs) << report;
        for (const std::string& name : outputs) {
            EXPECT_TRUE(testing::read_back(c.target / name).readable) << name;
        }
        if (c.moving) {
            EXPECT_EQ(files_below(c.move_path), sources) << report;
            for (const std::string& name : moved) {
                EXPECT_FALSE(fs::exists(trip() / name)) << name;
                EXPECT_NE(report.find("The file " + (trip() / name).string() +
                                      " has been moved to " + (c.move_path / name).string() +
                                      "\r\n"),
                          std::string::npos)
                    << report;
            }
        } else {
            EXPECT_EQ(files_below(trip()), sources);
        }
    }
}

// Picked files below the source folder are mirrored; one outside it goes into the target folder,
// and into the move folder, itself.
TEST_F(MirroredTree, APickedFileOutsideTheSourceFolderGoesIntoTheTopFolderItself) {
    make_tree();
    const fs::path outside = dir / "elsewhere/deeper/x.jpg";
    fs::create_directories(outside.parent_path());
    ASSERT_TRUE(make_jpeg(outside, 64, 48, 9));
    // Its folder's name starts like the source folder's.
    const fs::path beside = dir / "trip2/day1/y.jpg";
    fs::create_directories(beside.parent_path());
    ASSERT_TRUE(make_jpeg(beside, 64, 48, 10));
    settings(dir / "web", dir / "done", mirrored_outputs + mirrored_moves);
    write_selection_file(selection_file_path(environment.temp_folder),
                         {(trip() / "day2/evening/c.jpg").string(), outside.string(),
                          beside.string(), (trip() / "day1/a.jpg").string()});

    const std::string report = job({"Y"});

    EXPECT_NE(report.find("converted files: 4\r\n"), std::string::npos) << report;
    EXPECT_EQ(names_of(files_below(dir / "web")),
              (std::vector<std::string>{"day1/a.png", "day2/evening/c.png", "x.png", "y.png"}))
        << report;
    EXPECT_EQ(names_of(files_below(dir / "done")),
              (std::vector<std::string>{"day1/a.jpg", "day2/evening/c.jpg", "x.jpg", "y.jpg"}))
        << report;
    EXPECT_TRUE(fs::exists(trip() / "day2/b.jpg")) << "not picked";
}

// Names that meet in a mirrored folder fare as they do with the source's own folder, which is the
// same folder for a tree of one level: outputs and moved sources, the files there before the job,
// and the report's lines are the same.
TEST_F(MirroredTree, NamesThatMeetFareAsWithTheOwnFolder) {
    struct Outcome {
        std::map<std::string, std::string> outputs;
        std::map<std::string, std::string> moved;
        std::string body;
    };
    const auto run_with = [this](const std::string& params) {
        fs::remove_all(trip());
        fs::remove_all(dir / "web");
        fs::remove_all(dir / "done");
        fs::create_directories(trip() / "day1");
        EXPECT_TRUE(make_jpeg(trip() / "day1/a.jpg", 64, 48, 1));
        EXPECT_TRUE(make_jpeg(trip() / "day1/a.jpeg", 80, 60, 2));
        // Files there before: another picture's output and an earlier moved photo.
        fs::create_directories(dir / "web/day1");
        fs::create_directories(dir / "done/day1");
        write_file(dir / "web/day1/b.png", "not ours");
        EXPECT_TRUE(make_jpeg(trip() / "day1/b.jpg", 64, 48, 3));
        write_file(dir / "done/day1/a.jpg", "an earlier photo");
        settings(dir / "web", dir / "done", "recurse=1\n" + params);
        const std::string report = job();
        const std::string rule = "###############################################\r\n\r\n";
        const auto body_at = report.find(rule, report.find(rule) + rule.size());
        return Outcome{pictures_below(dir / "web"), files_below(dir / "done"),
                       report.substr(body_at)};
    };
    for (const char* after : {"move=1\n", "delete=1\n"}) {
        SCOPED_TRACE(after);
        const bool moving = std::string(after) == "move=1\n";
        const std::string in_move = moving ? "reproduce_path_in_move=1\n" : "";
        const Outcome own =
            run_with(std::string(after) + in_move + (moving ? "only_from_root=1\n" : "") +
                     "reproduce_path=1\nreproduce_path_from_root=1\n");
        const Outcome mirrored =
            run_with(std::string(after) + in_move + (moving ? "only_from_source=1\n" : "") +
                     mirrored_outputs);
        EXPECT_EQ(names_of(mirrored.outputs), names_of(own.outputs)) << mirrored.body;
        EXPECT_EQ(mirrored.outputs, own.outputs) << "the same pictures";
        EXPECT_TRUE(mirrored.moved == own.moved);
        EXPECT_EQ(mirrored.body, own.body);
        if (moving) {
            // The outputs are not the only copies: they replace what is there.
            EXPECT_EQ(names_of(mirrored.outputs),
                      (std::vector<std::string>{"day1/a.png", "day1/b.png"}));
            EXPECT_NE(mirrored.outputs.at("day1/b.png"), "not ours");
            // A moved photo never replaces a file.
            EXPECT_EQ(names_of(mirrored.moved),
                      (std::vector<std::string>{"day1/a (2).jpg", "day1/a.jpeg", "day1/a.jpg",
                                                "day1/b.jpg"}))
                << mirrored.body;
            EXPECT_EQ(mirrored.moved.at("day1/a.jpg"), "an earlier photo");
        } else {
            // With the delete option the outputs are the only copies: they take free names.
            EXPECT_EQ(names_of(mirrored.outputs),
                      (std::vector<std::string>{"day1/a (2).png", "day1/a.png", "day1/b (2).png",
                                                "day1/b.png"}));
            EXPECT_EQ(mirrored.outputs.at("day1/b.png"), "not ours");
        }
    }
}

// Scan cycles over a hot folder with its target and move folders inside the tree: each picture
// that arrives, at any level, is converted and moved once into its mirrored folders, and what the
// cycles placed there is never taken for a source.
TEST_F(MirroredTree, AHotFolderMirrorsEachArrivalOnce) {
    WrittenFiles written;
    std::function<void()> during_cycle;
    environment.scan_cycle = true;
    environment.written = &written;
    environment.wait_for_second_look = [&](std::chrono::steady_clock::time_point) {
        if (during_cycle) {
            during_cycle();
        }
    };
    const fs::path staging = dir / "staging";
    fs::create_directories(staging);
    unsigned seed = 1;
    // A picture moved into its folder of the tree, as a program that delivers pictures does.
    const auto arrive = [&](const std::string& name) {
        ASSERT_TRUE(make_jpeg(staging / "next.jpg", 64, 48, seed++));
        fs::create_directories((trip() / name).parent_path());
        fs::rename(staging / "next.jpg", trip() / name);
    };
    const fs::path web = trip() / "web";
    const fs::path done = trip() / "done";
    settings(web, done, "recurse=1\n" + mirrored_outputs + mirrored_moves);
    const auto converted = [this](const std::string& name) {
        return (trip() / name).string() + " converted\r\n";
    };

    arrive("day1/a.jpg");
    std::string first = job();
    EXPECT_EQ(count_of(first, converted("day1/a.jpg")), 1u) << first;

    arrive("day2/b.jpg");
    // Listed after this cycle's walk: the next cycle takes it.
    during_cycle = [&] {
        during_cycle = {};
        arrive("day2/evening/c.jpg");
    };
    const std::string second = job();
    EXPECT_EQ(count_of(second, converted("day2/b.jpg")), 1u) << second;
    EXPECT_EQ(count_of(second, " converted\r\n"), 1u) << second;

    const std::string third = job();
    EXPECT_EQ(count_of(third, converted("day2/evening/c.jpg")), 1u) << third;
    EXPECT_EQ(count_of(third, " converted\r\n"), 1u) << third;
    const std::string fourth = job();
    EXPECT_EQ(count_of(fourth, " converted\r\n"), 0u) << fourth;
    EXPECT_NE(fourth.find("converted files: 0\r\n"), std::string::npos) << fourth;

    EXPECT_EQ(names_of(files_below(web)),
              (std::vector<std::string>{"day1/a.png", "day2/b.png", "day2/evening/c.png"}));
    EXPECT_EQ(names_of(files_below(done)),
              (std::vector<std::string>{"day1/a.jpg", "day2/b.jpg", "day2/evening/c.jpg"}));
    for (const char* name : {"day1/a.jpg", "day2/b.jpg", "day2/evening/c.jpg"}) {
        EXPECT_FALSE(fs::exists(trip() / name)) << name;
    }
}

} // namespace
} // namespace pixavo
