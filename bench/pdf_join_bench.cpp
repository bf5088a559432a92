// Joins finished PDF page files into one document, with the suite's PDF join or with qpdf's own
// writer, for comparing the two (bench/README.md).
//
//   pdf_join_bench pages <photos> <count> <pages>   page files 0001.pdf ... of the first <count>
//                                                    photos (combined_document_bench make), as a
//                                                    job makes them: run-length coded at 300 dpi
//   pdf_join_bench own <pages> <count> <document>   the suite's join, page file by page file
//   pdf_join_bench qpdf <pages> <count> <document>  qpdf's writer: every page file opened, its
//                                                    page added to an empty document, stream data
//                                                    copied as stored, then the document written
#include "conversions/document_page.h"
#include "documents/pdf_join.h"
#include "library/magick_runtime.h"
#include "output_formats.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path numbered(const fs::path& folder, int number, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.%s", number, extension);
    return folder / name;
}

int make_pages(const fs::path& photos, int count, const fs::path& pages) {
    fs::create_directories(pages);
    pixavo::JobSettings settings;
    settings.pdf_dpi = 300;
    for (int number = 1; number <= count; ++number) {
        const fs::path page = numbered(pages, number, "pdf");
        if (fs::exists(page)) {
            continue;
        }
        const pixavo::SourcePlan plan =
            pixavo::page_plan(settings, pixavo::output_formats[pixavo::format::pdf],
                              numbered(photos, number, "jpg").string(), page.string());
        if (pixavo::make_document_page(settings, plan).outcome !=
            pixavo::ConversionOutcome::Written) {
            std::fprintf(stderr, "cannot make %s\n", page.c_str());
            return 1;
        }
    }
    return 0;
}

bool join_own(const fs::path& pages, int count, const fs::path& document) {
    std::FILE* out = std::fopen(document.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    pixavo::Result<std::unique_ptr<pixavo::PdfJoin>> join = pixavo::PdfJoin::open(out);
    pixavo::Result<> joined = join ? pixavo::Result<>() : pixavo::fail(join.error());
    for (int number = 1; joined && number <= count; ++number) {
        joined = (*join)->add(numbered(pages, number, "pdf").string());
    }
    if (joined) {
        joined = (*join)->finish("bench");
    }
    const std::string message = joined ? std::string() : joined.error().message;
    if (join) {
        join->reset();
    }
    const bool done = std::fclose(out) == 0 && joined;
    if (!done) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    return done;
}

bool join_qpdf(const fs::path& pages, int count, const fs::path& document) {
    QPDF result;
    result.emptyPDF();
    QPDFPageDocumentHelper result_pages(result);
    // The page files stay open until the document is written: qpdf copies their stream data then.
    std::vector<std::unique_ptr<QPDF>> inputs;
    for (int number = 1; number <= count; ++number) {
        auto input = std::make_unique<QPDF>();
        input->processFile(numbered(pages, number, "pdf").c_str());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*input).getAllPages()) {
            result_pages.addPage(page, false);
        }
        inputs.push_back(std::move(input));
    }
    QPDFWriter writer(result, document.c_str());
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc != 5 || (command != "pages" && command != "own" && command != "qpdf")) {
        std::fprintf(stderr,
                     "usage: %s pages <photos> <count> <pages>\n"
                     "       %s own|qpdf <pages> <count> <document>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[3]);
    if (command == "pages") {
        const pixavo::MagickRuntime runtime(fs::read_symlink("/proc/self/exe").string());
        return make_pages(argv[2], count, argv[4]);
    }
    const auto start = std::chrono::steady_clock::now();
    const bool joined =
        command == "own" ? join_own(argv[2], count, argv[4]) : join_qpdf(argv[2], count, argv[4]);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (!joined) {
        return 1;
    }
    std::printf("%s: pages %d  document %.1f MiB  time %.2f s\n", command.c_str(), count,
                static_cast<double>(fs::file_size(argv[4])) / (1024.0 * 1024.0), seconds.count());
    return 0;
}
