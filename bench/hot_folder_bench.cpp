// Scan cycles over a hot folder that holds many small pictures which are all converted already:
// how long a cycle takes when nothing has arrived.
//
//   hot_folder_bench <folder> <count> <converter>
//
// Makes <count> small JPEGs in <folder>/src once, then runs scan cycles of one process (with the
// converter's workers) into <folder>/out: the first converts them all, the later ones find nothing
// new. Prints each cycle's wall time and how many files the process remembers.
#include "jobs/run_job.h"
#include "library/magick_runtime.h"
#include "locations.h"
#include "model/job_log.h"
#include "sample_images.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <folder> <count> <converter>\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    const int count = std::atoi(argv[2]);
    const pixavo::MagickRuntime runtime(fs::read_symlink("/proc/self/exe").string());
    const fs::path src = folder / "src";
    const fs::path out = folder / "out";
    fs::create_directories(src);
    fs::remove_all(out);
    fs::create_directories(out);
    for (int number = 0; number < count; ++number) {
        const fs::path picture = src / ("p" + std::to_string(100000 + number) + ".jpg");
        if (!fs::exists(picture) &&
            !pixavo::testing::make_jpeg(picture, 64, 48, static_cast<unsigned>(number))) {
            std::fprintf(stderr, "cannot make %s\n", picture.c_str());
            return 1;
        }
    }
    std::ofstream(folder / "Pixavo_imgmill.ini")
        << "[FOLDERS]\nsource=" << src.string() << "\ntarget=" << out.string()
        << "\n[PARAMS]\nimage_type=10\nthreads=4\n";

    pixavo::WrittenFiles written;
    pixavo::JobEnvironment environment;
    environment.settings_file = folder / "Pixavo_imgmill.ini";
    environment.temp_folder = *pixavo::private_temp_folder_in(folder);
    environment.scan_cycle = true;
    environment.worker.argv = {argv[3], "--conversion-worker"};
    environment.written = &written;
    pixavo::JobLog::empty_file(pixavo::job_log_path(environment.temp_folder));

    std::printf("cycle  wall time (s)  remembered outputs  remembered sources\n");
    for (int cycle = 1; cycle <= 3; ++cycle) {
        const auto start = std::chrono::steady_clock::now();
        pixavo::run_job(environment, pixavo::RunArguments{{}}, nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%5d  %13.2f  %18zu  %18zu\n", cycle, took.count(), written.outputs.size(),
                    written.sources.size());
        std::fflush(stdout);
    }
    return 0;
}
