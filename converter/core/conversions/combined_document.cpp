#include "conversions/combined_document.h"

#include "conversions/job_report.h"
#include "conversions/pdf_document_stream.h"
#include "documents/dcx_join.h"
#include "documents/tiff_join.h"
#include "library/jpeg_reader.h"
#include "library/magick_handles.h"
#include "output_formats.h"
#include "path_rules.h"
#include "placing/after_conversion.h"
#include "placing/file_placement.h"
#include "placing/temporary_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace pixavo {

namespace {

// "page-000001.pdf" ...: the page files sort in page order.
std::string page_name(std::size_t number, int format) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%06zu", number);
    return name + std::string(find_output_format(format)->extension);
}

// The most pages one document of `format` can hold.
std::size_t pages_per_document(int format) {
    switch (format) {
    case format::dcx:
        return dcx_page_limit;
    case format::tiff:
        return tiff_page_limit;
    default:
        return std::numeric_limits<std::size_t>::max();
    }
}

// The first of `files` that can be read, for naming a document that cannot be written; when none
// can, the last file and why it could not be read.
struct FirstReadable {
    std::string readable;
    std::string unreadable;
    std::string message;
};

FirstReadable first_readable(const std::vector<std::string>& files) {
    FirstReadable found;
    for (const std::string& file : files) {
        const magick::ImageInfoPtr info = magick::make_image_info();
        const JpegRead read = read_jpeg(info.get(), file);
        if (!read.images.empty()) {
            found.readable = file;
            return found;
        }
        found.unreadable = file;
        found.message = read.message;
    }
    return found;
}

// What the pages gave: the files that went into the document with their page files, and the last
// file left out.
struct PageSet {
    std::vector<std::size_t> included; // indexes into the file list, in page order
    std::vector<std::string> page_files;
    std::string unreadable;
    std::string unreadable_message;
};

// Remembers a document made whole of `files`, for the later cycles of a scanning converter: each
// file as its page read it, or, for one that gave no page, as it is now while it is still the file
// listed; and the documents placed.
void remember_document(ConversionContext& context, const std::string& document,
                       const std::vector<std::string>& files,
                       const std::vector<SourceState>& states,
                       const std::vector<std::size_t>& included,
                       const std::vector<std::optional<FileIdentity>>& listed,
                       const std::vector<std::pair<std::size_t, std::string>>& placed) {
    MadeDocument made;
    made.files = files;
    made.settings = output_settings_text(context.settings);
    made.stamps.resize(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        made.stamps[index] =
            stamp_of_listed(files[index], index < listed.size() ? listed[index] : std::nullopt);
    }
    for (const std::size_t index : included) {
        made.stamps[index] = states[index].stamp();
    }
    for (const auto& [pages, path] : placed) {
        const auto stamp = stamp_of(path);
        if (!stamp) {
            return;
        }
        made.documents.push_back({path, stamp->without_change_time()});
    }
    context.written->documents.insert_or_assign(document, std::move(made));
}

// The document's folder when it belongs to another user (not root) while the files that go into
// the document are moved or deleted afterwards: the document would be their only copy.
std::string foreign_folder_for_only_copy(const JobSettings& settings, const std::string& document) {
    if (!settings.move && !settings.delete_source) {
        return {};
    }
    const std::string folder = folder_of(document);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || is_trusted_folder_owner(info.st_uid)) {
        return {};
    }
    return folder;
}

} // namespace

Result<std::string> join_document(const JoinPlan& plan, const std::stop_token& stop) {
    const int format = plan.format;
    const std::string& document = plan.document;
    TemporaryFile temp;
    if (!temp.create(folder_of(document))) {
        return Result<std::string>::failure(
            failure_message("unable to open image", document, errno));
    }
    std::string message;
    bool joined = false;
    if (format == format::tiff) {
        joined = join_tiff_pages(plan.page_files, temp.fd(), message);
    } else if (format == format::dcx) {
        joined = join_dcx_pages(plan.page_files, temp.fd(), message);
    } else {
        message = "no combined document of this format";
    }
    if (!joined) {
        return Result<std::string>::failure(message);
    }
    return place_new_file(temp, document, stop); // a document never replaces a file
}

std::string combined_document_name(const JobSettings& settings) {
    if (!settings.pdf_name.empty()) {
        return settings.pdf_name;
    }
    std::filesystem::path source(normal_path_form(settings.source));
    while (source.has_relative_path() && source.filename().empty()) {
        source = source.parent_path();
    }
    const std::string name = source.filename().string();
    return name.empty() || name == "." || name == ".." ? "document" : name;
}

std::string combined_document_path(const JobSettings& settings, int format) {
    const OutputFormat* output = find_output_format(format);
    return normal_path_form(settings.target + "/" + combined_document_name(settings) +
                            std::string(output != nullptr ? output->extension : ".pdf"));
}

std::vector<std::optional<PageResult>> make_pages_here(const JobSettings& settings,
                                                       const std::vector<SourcePlan>& pages,
                                                       const PageReady& ready) {
    std::vector<std::optional<PageResult>> results(pages.size());
    for (std::size_t index = 0; index < pages.size(); ++index) {
        results[index] = make_document_page(settings, pages[index]);
        if (ready) {
            ready(index, *results[index]);
        }
        if (results[index]->outcome == ConversionOutcome::Refused ||
            results[index]->outcome == ConversionOutcome::Failed) {
            break;
        }
    }
    return results;
}

bool write_combined_document(ConversionContext& context, const std::vector<std::string>& files) {
    const DocumentWork here{[&](const std::vector<SourcePlan>& pages, const PageReady& ready) {
                                return make_pages_here(context.settings, pages, ready);
                            },
                            [&](const JoinPlan& plan) { return join_document(plan, context.stop); },
                            {}}; // never stopped between its steps
    return write_combined_document(context, files, here);
}

bool write_combined_document(ConversionContext& context, const std::vector<std::string>& files,
                             const DocumentWork& work,
                             const std::vector<std::optional<FileIdentity>>& listed) {
    const int format = context.format;
    context.progress.set_bar(15);
    context.progress.set_status(status_text::reading_options);
    const std::string document = combined_document_path(context.settings, format);
    context.progress.set_status(status_text::reading_files);

    if (files.empty()) {
        write_unreadable(context.log, document, "no picture to put in the document");
        return false;
    }

    // Each file as its page read it, so that a file replaced or changed since is not moved or
    // deleted in its place.
    std::vector<SourceState> states(files.size());

    PageSet set;
    std::vector<std::pair<std::size_t, std::string>> placed; // pages in each document, its path
    {
        before_writing_in(context, folder_of(document));
        const std::string foreign = foreign_folder_for_only_copy(context.settings, document);
        TemporaryFolder folder;
        if (!foreign.empty() || !folder.create(folder_of(document))) {
            const std::string message =
                foreign.empty()
                    ? failure_message("unable to open image", document, errno)
                    : "unable to open image `" + document + "': " + only_copy_refusal(foreign);
            const FirstReadable found = first_readable(files);
            if (found.readable.empty()) {
                write_unreadable(context.log, found.unreadable, found.message);
            } else {
                write_unwritten(context.log, found.readable, document, message);
            }
            return false;
        }
        std::vector<SourcePlan> pages;
        pages.reserve(files.size());
        for (std::size_t index = 0; index < files.size(); ++index) {
            pages.push_back(page_plan(context.settings, format, files[index],
                                      folder.path() + "/" + page_name(index + 1, format)));
            if (index < listed.size()) {
                pages.back().listed = listed[index];
            }
        }
        // A PDF is joined while its pages are made: each page goes in as soon as it and the pages
        // before it are ready.
        std::optional<PdfDocumentStream> pdf;
        if (format == format::pdf) {
            pdf.emplace(document);
        }
        const PageReady ready = [&](std::size_t index, const PageResult& page) {
            if (pdf && page.outcome == ConversionOutcome::Written) {
                pdf->add(pages[index].output);
            }
        };
        const std::vector<std::optional<PageResult>> results = work.make_pages(pages, ready);
        if (work.stop.stop_requested()) {
            return false; // the pages and an unfinished document go with their owners
        }
        for (std::size_t index = 0; index < files.size(); ++index) {
            if (!results[index]) {
                break;
            }
            const PageResult& page = *results[index];
            switch (page.outcome) {
            case ConversionOutcome::Written:
                states[index] = page.source.value_or(SourceState{});
                set.included.push_back(index);
                set.page_files.push_back(pages[index].output);
                break;
            case ConversionOutcome::Unreadable:
                set.unreadable = files[index];
                set.unreadable_message = page.message;
                break;
            case ConversionOutcome::Refused:
                context.log.write(page.lines);
                context.log.flush();
                return false;
            case ConversionOutcome::Failed:
                write_unwritten(context.log, files[index], document, page.message);
                return false;
            }
        }
        if (set.page_files.empty()) {
            write_unreadable(context.log, set.unreadable, set.unreadable_message);
            return false;
        }

        if (pdf) {
            const Result<std::string> written = pdf->finish(context.stop);
            if (work.stop.stop_requested()) {
                return false;
            }
            if (written) {
                placed.emplace_back(set.page_files.size(), *written);
            } else {
                write_unwritten(context.log, files[set.included.front()], document,
                                written.error());
            }
        }
        // Each document holds as many pages as its format allows; the next one goes on after it.
        const std::size_t per_document = pages_per_document(format);
        for (std::size_t first = 0; !pdf && first < set.page_files.size(); first += per_document) {
            const std::size_t end = std::min(set.page_files.size(), first + per_document);
            const std::vector<std::string> part(set.page_files.begin() + first,
                                                set.page_files.begin() + end);
            if (work.stop.stop_requested()) {
                context.log.flush();
                return false;
            }
            const Result<std::string> written = work.join({format, document, part});
            if (work.stop.stop_requested()) {
                context.log.flush();
                return false;
            }
            if (!written) {
                write_unwritten(context.log, files[set.included[first]], document, written.error());
                break;
            }
            if (!placed.empty()) {
                context.log.write("The document " + shown(placed.back().second) + " holds " +
                                  std::to_string(per_document) +
                                  " pages, the most its format allows: the next pages go on in " +
                                  shown(*written) + "\r\n");
            }
            placed.emplace_back(end, *written);
        }
        context.log.flush();
    }
    if (placed.empty()) {
        return false;
    }
    context.progress.set_bar(90);
    context.progress.set_bar(95);

    // Only the files whose every page is in a written document are moved or deleted; a file
    // listed twice made two pages but is moved once.
    const std::size_t pages_written = placed.back().first;
    std::set<std::string> done; // moved or deleted, or kept for a page that is in no document
    for (std::size_t page = pages_written; page < set.included.size(); ++page) {
        done.insert(files[set.included[page]]);
    }
    for (std::size_t page = 0; page < pages_written; ++page) {
        if (work.stop.stop_requested()) {
            return false; // the files not yet moved or deleted stay
        }
        const std::size_t index = set.included[page];
        if (done.insert(files[index]).second) {
            after_conversion(context.settings, files[index], states[index], context.log,
                             context.progress, {}, context.written, context.stale_temporaries);
        }
    }
    context.progress.set_bar(95);
    context.progress.pause(100);
    const bool whole = pages_written == set.included.size();
    if (whole && context.written != nullptr) {
        remember_document(context, document, files, states, set.included, listed, placed);
    }
    return whole;
}

} // namespace pixavo
