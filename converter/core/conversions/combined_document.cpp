#include "combined_document.h"

#include "after_conversion.h"
#include "conversion_steps.h"
#include "file_io.h"
#include "file_placement.h"
#include "job_report.h"
#include "jpeg_reader.h"
#include "magick_handles.h"
#include "option_loop.h"
#include "option_vector.h"
#include "output_writer.h"
#include "path_rules.h"
#include "pdf_join.h"
#include "temporary_files.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The document is built one page at a time, so that memory holds about one picture whatever the
// number of files: each picture is read, given the document's options and written by the image
// library as a one-page PDF into a private folder, then released. The pages are then joined into
// the document by qpdf, which copies each page's image data from its page file only while it
// writes that page.

namespace pixavo {

namespace {

// The option vector of one page: the program element, the page's input element, the options of
// the document vector and the page's file name as the output element.
OptionVector page_vector(const OptionVector& document, std::size_t inputs, std::size_t input,
                         const std::string& page_name) {
    OptionVector vector;
    vector.reserve(document.size() - inputs + 1);
    vector.push_back(document.front());
    vector.push_back(document[input]);
    for (std::size_t at = inputs + 1; at + 1 < document.size(); ++at) {
        vector.push_back(document[at]);
    }
    vector.push_back(page_name);
    return vector;
}

// "page-000001.pdf" ...: the page files sort in page order.
std::string page_name(std::size_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%06zu.pdf", number);
    return name;
}

enum class PageOutcome {
    Written,    // the page file holds the picture
    Unreadable, // the input gave no picture: left out of the document
    Refused,    // an option check failed (the loop has logged it when it says why)
    Failed,     // the picture was read but could not be written as a page
};

struct PageResult {
    PageOutcome outcome = PageOutcome::Failed;
    std::string message; // why the input could not be read, or why the page was not written
};

// Writes the images as one page file `name` in `folder`. The library writes into a stream we
// opened and sees the file only under a descriptor name, so it interprets nothing of the user's
// folder names.
bool write_page(ImageInfo* info, magick::ImageList& images, const TemporaryFolder& folder,
                const std::string& name, const std::string& document, std::string& message) {
    UniqueFd fd(::openat(folder.fd(), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    FilePtr stream = fd ? open_output_stream(fd.get()) : nullptr;
    if (!stream) {
        message = failure_message("unable to write image", document, errno);
        return false;
    }

    const std::string library_name =
        "PDF:/proc/self/fd/" + std::to_string(folder.fd()) + "/" + name;
    info->file = stream.get();
    bool ok = write_images(info, images, library_name);
    info->file = nullptr;
    errno = 0;
    ok = std::fflush(stream.get()) == 0 && std::ferror(stream.get()) == 0 && ok;
    const int error = errno;
    ok = std::fclose(stream.release()) == 0 && ok;
    if (!ok) {
        message = library_message(images);
        if (message.empty()) {
            message = failure_message("unable to write image", document, error ? error : EIO);
        }
    }
    return ok;
}

// One picture made into one page file: read with fresh image settings, given the options of its
// vector and written. The page folder is made when the first picture has been read, so that a
// list of unreadable files never touches the target folder.
PageResult make_page(const OptionVector& vector, JobLog& log, TemporaryFolder& folder,
                     const std::string& folder_parent, const std::string& document) {
    const magick::ImageInfoPtr info = magick::make_image_info();
    std::string read_message;
    const InputReader reader = [&](const std::string& element) {
        reset_image_info(info.get());
        std::string path = element;
        if (path.rfind("JPEG:", 0) == 0) {
            path.erase(0, 5);
        }
        magick::set_text(info->filename, path);
        JpegRead read = read_jpeg(info.get(), path);
        if (read.images.empty()) {
            read_message = read.message;
        }
        return std::move(read.images);
    };

    magick::ImageList images;
    const OptionLoopResult loop =
        run_option_loop(vector, OptionTable::SettingsDriven, info.get(), images, log, reader);
    if (!loop.ok) {
        return {PageOutcome::Refused, {}};
    }
    if (images.empty()) {
        return {PageOutcome::Unreadable, read_message};
    }

    // The density of a page is always per inch, whatever unit the picture's own resolution has.
    info->units = PixelsPerInchResolution;
    PageResult result;
    if (ended_on_option(loop.last_examined) &&
        !apply_options(info.get(), vector, loop.position, images, result.message)) {
        return result;
    }
    if (!folder.created() && !folder.create(folder_parent)) {
        result.message = failure_message("unable to open image", document, errno);
        return result;
    }
    if (write_page(info.get(), images, folder, vector.at(loop.position), document,
                   result.message)) {
        result.outcome = PageOutcome::Written;
    }
    return result;
}

// Writes the joined pages into a hidden file beside the document, makes it durable and gives it
// its free name. On failure nothing is left and `message` says why.
bool write_document(const std::vector<std::string>& page_files, const std::string& document,
                    std::string& message) {
    const std::string folder = folder_of(document);
    TemporaryFile temp;
    if (!temp.create(folder)) {
        message = failure_message("unable to open image", document, errno);
        return false;
    }
    FilePtr stream = open_output_stream(temp.fd());
    if (!stream) {
        message = failure_message("unable to write image", document, errno);
        return false;
    }
    if (!join_pdf_pages(page_files, split_path(document).base, stream.get(), message)) {
        return false;
    }
    errno = 0;
    bool ok = std::fflush(stream.get()) == 0 && std::ferror(stream.get()) == 0;
    ok = std::fclose(stream.release()) == 0 && ok;
    if (!ok) {
        message = failure_message("unable to write image", document, errno ? errno : EIO);
        return false;
    }
    temp.close();
    // A document never replaces a file: it takes the first free name.
    const Result<std::string> placed = place_file(temp.path(), document, PlaceOptions{});
    if (!placed) {
        message = placed.error();
        return false;
    }
    temp.keep();
    return true;
}

} // namespace

std::string combined_document_path(const JobSettings& settings) {
    return normal_path_form(settings.target + "/" + settings.pdf_name + ".pdf");
}

bool write_combined_pdf(ConversionContext& context, const std::vector<std::string>& files) {
    context.progress.set_bar(15);
    context.progress.set_status("Reading options...");
    const std::string document = combined_document_path(context.settings);
    const OptionVector vector = combined_vector(files, context.settings.pdf_dpi, document);
    context.progress.set_status("Reading files...");

    if (files.empty()) {
        write_unreadable(context.log, document, "no picture to put in the document");
        return false;
    }

    std::vector<std::string> included;
    std::vector<SourceIdentity> identities; // of each included file, taken before it was read
    {
        TemporaryFolder folder;
        std::vector<std::string> page_files;
        std::string unreadable;
        std::string unreadable_message;
        for (std::size_t index = 0; index < files.size(); ++index) {
            const std::string name = page_name(page_files.size() + 1);
            const SourceIdentity identity = source_identity(files[index]);
            const PageResult page = make_page(page_vector(vector, files.size(), index + 1, name),
                                              context.log, folder, folder_of(document), document);
            switch (page.outcome) {
            case PageOutcome::Written:
                page_files.push_back(folder.path() + "/" + name);
                included.push_back(files[index]);
                identities.push_back(identity);
                break;
            case PageOutcome::Unreadable:
                unreadable = files[index];
                unreadable_message = page.message;
                break;
            case PageOutcome::Refused:
                return false;
            case PageOutcome::Failed:
                write_unwritten(context.log, files[index], document, page.message);
                return false;
            }
        }
        if (page_files.empty()) {
            write_unreadable(context.log, unreadable, unreadable_message);
            return false;
        }
        std::string message;
        if (!write_document(page_files, document, message)) {
            write_unwritten(context.log, included.front(), document, message);
            return false;
        }
    }
    context.progress.set_bar(90);
    context.progress.set_bar(95);

    // A file listed twice made two pages but is moved or deleted once.
    std::set<std::string> done;
    for (std::size_t i = 0; i < included.size(); ++i) {
        if (done.insert(included[i]).second) {
            after_conversion(context.settings, included[i], identities[i], context.log,
                             context.progress);
        }
    }
    context.progress.set_bar(95);
    context.progress.pause(100);
    return true;
}

} // namespace pixavo
