// Builds combined documents of large photos, one page after another in this process, for measuring
// time and peak memory from outside (bench/combined_document_memory.sh runs it under
// /usr/bin/time).
//
//   combined_document_bench make <folder> <count>      photos 0001.jpg ... of 4000x3000 pixels,
//                                                       made once (existing ones are kept)
//   combined_document_bench build <folder> <count> <target> [pdf|tiff|dcx]
//                                                       the document of the first <count> photos:
//                                                       PDF at 300 dpi, TIFF with LZW, or DCX
#include "conversions/combined_document.h"
#include "library/magick_runtime.h"
#include "model/job_log.h"
#include "model/progress.h"
#include "sample_images.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each page is 4000 x 3000 = 12 million pixels, or 36 MB when held as three bytes per pixel.
constexpr std::size_t photo_width = 4000;
constexpr std::size_t photo_height = 3000;

// Both commands name photos through this function, so build finds what make wrote. The number is
// padded to at least four digits: 7 gives 0007.jpg, and 12345 gives 12345.jpg. Any int fits in the
// 32 characters.
fs::path photo_path(const fs::path& folder, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.jpg", number);
    return folder / name;
}

// Returns the exit code of the program. A count of zero or less makes the folder and nothing else,
// and a failure keeps the photos finished so far, so a later run goes on from there.
int make_photos(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int number = 1; number <= count; ++number) {
        const fs::path photo = photo_path(folder, number);
        if (fs::exists(photo)) {
            continue;
        }
        // The photo gets its final name only once it is complete. Otherwise a run stopped halfway
        // could leave a broken photo that the existence check above would take as done.
        const fs::path partial = folder / ".partial.jpg";
        if (!pixavo::testing::make_jpeg(partial, photo_width, photo_height,
                                        static_cast<unsigned>(number))) {
            std::fprintf(stderr, "cannot make %s\n", photo.c_str());
            return 1;
        }
        fs::rename(partial, photo);
    }
    return 0;
}

int build_document(const fs::path& folder, int count, const fs::path& target,
                   const std::string& kind) {
    fs::create_directories(target);
    std::vector<std::string> files;
    for (int number = 1; number <= count; ++number) {
        files.push_back(photo_path(folder, number).string());
    }
    pixavo::JobSettings settings;
    settings.target = target.string();
    settings.pdf_adjoin = 1;
    settings.pdf_name = "bench";
    settings.pdf_dpi = 300;
    settings.adjoin = 1;
    settings.tiff_compress = 4; // LZW
    const int format = kind == "tiff" ? 10 : kind == "dcx" ? 1 : 6;
    settings.image_type = format;
    auto log = pixavo::JobLog::open_append(target / "bench.log");
    if (!log) {
        std::fprintf(stderr, "cannot open the job log in %s\n", target.c_str());
        return 1;
    }
    pixavo::NullProgress progress;
    pixavo::ConversionContext context{settings, &pixavo::output_formats[format], *log, progress};

    const auto start = std::chrono::steady_clock::now();
    const bool written = pixavo::write_combined_document(context, files);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    log->flush();
    if (!written) {
        std::fprintf(stderr, "no document written; see %s\n", (target / "bench.log").c_str());
        return 1;
    }
    const auto size =
        fs::file_size(pixavo::combined_document_path(settings, pixavo::output_formats[format]));
    std::printf("pages %d  document %.0f MiB  time %.1f s\n", count,
                static_cast<double>(size) / (1024.0 * 1024.0), seconds.count());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // The counts include the program name: make takes 4, and build takes 5, or 6 with a kind.
    // Wrong usage exits with 2, to be told apart from failed work, which exits with 1.
    if (!((command == "make" && argc == 4) || (command == "build" && (argc == 5 || argc == 6)))) {
        std::fprintf(stderr,
                     "usage: %s make <folder> <count>\n"
                     "       %s build <folder> <count> <target> [pdf|tiff|dcx]\n",
                     argv[0], argv[0]);
        return 2;
    }
    // Lives until main returns, so it is there for the whole of either command.
    const pixavo::MagickRuntime runtime(fs::read_symlink("/proc/self/exe").string());
    const int count = std::atoi(argv[3]);
    return command == "make" ? make_photos(argv[2], count)
                             : build_document(argv[2], count, argv[4], argc == 6 ? argv[5] : "pdf");
}
