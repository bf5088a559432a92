#include "conversions/combined_document.h"

#include "conversions/job_report.h"
#include "conversions/pdf_document_stream.h"
#include "formats/format_table.h"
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
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace pixavo {

namespace {

// "page-000001.pdf" ...: the page files sort in page order.
std::string page_name(std::size_t number, const OutputFormat& format) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%06zu", number);
    return name + std::string(format.extension);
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
    // By index into the file list: each file as its page read it, so that a file replaced or
    // changed since is not moved or deleted in its place.
    std::vector<SourceState> states;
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
    const FormatRules* rules = format_rules(plan.format);
    const PageJoiner join =
        rules != nullptr && rules->document != nullptr ? rules->document->join : nullptr;
    const std::string& document = plan.document;
    TemporaryFile temp;
    if (const Result<> created = temp.create(folder_of(document)); !created) {
        const int error = created.error().code;
        return fail(failure_message("unable to open image", document, error), error);
    }
    if (join == nullptr) {
        return fail("no combined document of this format");
    }
    if (const Result<> joined = join(plan.page_files, temp.fd()); !joined) {
        return fail(joined.error());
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

std::string combined_document_path(const JobSettings& settings, const OutputFormat& format) {
    return normal_path_form(settings.target + "/" + combined_document_name(settings) +
                            std::string(format.extension));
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

namespace {

// One combined document being written: what every step of it shares.
struct DocumentJob {
    ConversionContext& context;
    const std::vector<std::string>& files;
    const DocumentWork& work;
    const std::string& document; // the path, before a free name is chosen
};

// The documents placed, in order: the pages up to the end of each, and its path.
using PlacedDocuments = std::vector<std::pair<std::size_t, std::string>>;

// Puts the written pages into documents of one kind and places them. Told of each page written,
// in page order, while the pages are made; then assembles the documents once all are made.
class DocumentAssembler {
public:
    virtual ~DocumentAssembler() = default;
    virtual void page_written(const std::string& page_file) = 0;
    // Adds each document placed to `placed`, logging what could not be written; false when the job
    // is stopped (nothing more is logged then).
    virtual bool assemble(const DocumentJob& job, const PageSet& set, PlacedDocuments& placed) = 0;
};

// A streamed document (a PDF): each page goes in as soon as it and the pages before it are ready;
// once all are, the document is finished.
class StreamedDocument final : public DocumentAssembler {
public:
    explicit StreamedDocument(const std::string& document) : stream_(document) {}

    void page_written(const std::string& page_file) override { stream_.add(page_file); }

    bool assemble(const DocumentJob& job, const PageSet& set, PlacedDocuments& placed) override {
        const Result<std::string> written = stream_.finish(job.context.stop);
        if (job.work.stop.stop_requested()) {
            return false;
        }
        if (written) {
            placed.emplace_back(set.page_files.size(), *written);
        } else {
            write_unwritten(job.context.log, job.files[set.included.front()], job.document,
                            written.error().message);
        }
        return true;
    }

private:
    PdfDocumentStream stream_;
};

// A joined document (a TIFF or DCX): joined of its pages once all are made. Each document holds
// as many pages as its format allows; the next one goes on after it.
class JoinedDocuments final : public DocumentAssembler {
public:
    JoinedDocuments(const OutputFormat& format, std::size_t page_limit)
        : format_(format), page_limit_(page_limit) {}

    void page_written(const std::string&) override {}

    bool assemble(const DocumentJob& job, const PageSet& set, PlacedDocuments& placed) override {
        JobLog& log = job.context.log;
        for (std::size_t first = 0; first < set.page_files.size(); first += page_limit_) {
            const std::size_t end = std::min(set.page_files.size(), first + page_limit_);
            const std::vector<std::string> part(set.page_files.begin() + first,
                                                set.page_files.begin() + end);
            if (job.work.stop.stop_requested()) {
                log.flush();
                return false;
            }
            const Result<std::string> written = job.work.join({format_.number, job.document, part});
            if (job.work.stop.stop_requested()) {
                log.flush();
                return false;
            }
            if (!written) {
                write_unwritten(log, job.files[set.included[first]], job.document,
                                written.error().message);
                break;
            }
            if (!placed.empty()) {
                log.write("The document " + shown(placed.back().second) + " holds " +
                          std::to_string(page_limit_) +
                          " pages, the most its format allows: the next pages go on in " +
                          shown(*written) + "\r\n");
            }
            placed.emplace_back(end, *written);
        }
        return true;
    }

private:
    const OutputFormat& format_;
    std::size_t page_limit_;
};

// The assembler of the format's document kind.
std::unique_ptr<DocumentAssembler> assembler_for(const OutputFormat& format,
                                                 const std::string& document) {
    if (format.document == DocumentKind::streamed) {
        return std::make_unique<StreamedDocument>(document);
    }
    return std::make_unique<JoinedDocuments>(format, format_rules(format).document->page_limit);
}

// Makes the page folder beside the document; false, with the lines of a document that cannot be
// written, when it cannot be made or when the document would be the only copy of its files in a
// folder of another user.
bool page_folder_made(const DocumentJob& job, TemporaryFolder& folder) {
    before_writing_in(job.context, folder_of(job.document));
    const std::string foreign = foreign_folder_for_only_copy(job.context.settings, job.document);
    const Result<> created =
        foreign.empty() ? folder.create(folder_of(job.document)) : fail(only_copy_refusal(foreign));
    if (created) {
        return true;
    }
    const std::string message =
        foreign.empty()
            ? failure_message("unable to open image", job.document, created.error().code)
            : "unable to open image `" + job.document + "': " + created.error().message;
    const FirstReadable found = first_readable(job.files);
    if (found.readable.empty()) {
        write_unreadable(job.context.log, found.unreadable, found.message);
    } else {
        write_unwritten(job.context.log, found.readable, job.document, message);
    }
    return false;
}

// The plan of each file's page, a page file of the folder numbered in list order.
std::vector<SourcePlan> page_plans(const DocumentJob& job, const TemporaryFolder& folder,
                                   const std::vector<std::optional<FileIdentity>>& listed) {
    const OutputFormat& format = *job.context.format;
    std::vector<SourcePlan> pages;
    pages.reserve(job.files.size());
    for (std::size_t index = 0; index < job.files.size(); ++index) {
        pages.push_back(page_plan(job.context.settings, format, job.files[index],
                                  folder.path() + "/" + page_name(index + 1, format)));
        if (index < listed.size()) {
            pages.back().listed = listed[index];
        }
    }
    return pages;
}

// Makes the pages, telling the assembler of each page written, and gathers what they gave. None
// when the job is stopped, or when a page was refused or failed or no file gave a page (their
// lines are logged).
std::optional<PageSet> make_pages(const DocumentJob& job, const std::vector<SourcePlan>& pages,
                                  DocumentAssembler& assembler) {
    const PageReady ready = [&](std::size_t index, const PageResult& page) {
        if (page.outcome == ConversionOutcome::Written) {
            assembler.page_written(pages[index].output);
        }
    };
    const std::vector<std::optional<PageResult>> results = job.work.make_pages(pages, ready);
    if (job.work.stop.stop_requested()) {
        return std::nullopt; // the pages and an unfinished document go with their owners
    }
    PageSet set;
    set.states.resize(job.files.size());
    for (std::size_t index = 0; index < job.files.size() && results[index]; ++index) {
        const PageResult& page = *results[index];
        switch (page.outcome) {
        case ConversionOutcome::Written:
            set.states[index] = page.source.value_or(SourceState{});
            set.included.push_back(index);
            set.page_files.push_back(pages[index].output);
            break;
        case ConversionOutcome::Unreadable:
            set.unreadable = job.files[index];
            set.unreadable_message = page.message;
            break;
        case ConversionOutcome::Refused:
            job.context.log.write(page.lines);
            job.context.log.flush();
            return std::nullopt;
        case ConversionOutcome::Failed:
            write_unwritten(job.context.log, job.files[index], job.document, page.message);
            return std::nullopt;
        }
    }
    if (set.page_files.empty()) {
        write_unreadable(job.context.log, set.unreadable, set.unreadable_message);
        return std::nullopt;
    }
    return set;
}

// The after-conversion actions of the files in the documents placed: only the files whose every
// page is in a placed document are moved or deleted, and a file listed twice made two pages but
// is moved once. False when the job is stopped (the files not yet moved or deleted stay).
bool finish_document_sources(const DocumentJob& job, const PageSet& set, std::size_t pages_placed) {
    ConversionContext& context = job.context;
    std::set<std::string> done; // moved or deleted, or kept for a page that is in no document
    for (std::size_t page = pages_placed; page < set.included.size(); ++page) {
        done.insert(job.files[set.included[page]]);
    }
    for (std::size_t page = 0; page < pages_placed; ++page) {
        if (job.work.stop.stop_requested()) {
            return false;
        }
        const std::size_t index = set.included[page];
        if (done.insert(job.files[index]).second) {
            after_conversion(context.settings, job.files[index], set.states[index], context.log,
                             context.progress, {}, context.written, context.stale_temporaries);
        }
    }
    return true;
}

} // namespace

bool write_combined_document(ConversionContext& context, const std::vector<std::string>& files,
                             const DocumentWork& work,
                             const std::vector<std::optional<FileIdentity>>& listed) {
    context.progress.set_bar(15);
    // The status shows the two steps of a conversion in their order, the first at once replaced.
    context.progress.set_status(status_text::reading_options);
    const std::string document = combined_document_path(context.settings, *context.format);
    context.progress.set_status(status_text::reading_files);
    const DocumentJob job{context, files, work, document};

    if (files.empty()) {
        write_unreadable(context.log, document, "no picture to put in the document");
        return false;
    }
    std::optional<PageSet> set;
    PlacedDocuments placed;
    {
        // The page files live in the folder until the documents are placed; the assembler goes
        // before them.
        TemporaryFolder folder;
        if (!page_folder_made(job, folder)) {
            return false;
        }
        const std::vector<SourcePlan> pages = page_plans(job, folder, listed);
        const std::unique_ptr<DocumentAssembler> assembler =
            assembler_for(*context.format, document);
        set = make_pages(job, pages, *assembler);
        if (!set || !assembler->assemble(job, *set, placed)) {
            return false;
        }
        context.log.flush();
    }
    if (placed.empty()) {
        return false;
    }
    // The bar goes to 90 and at once to 95, and to 95 again once the files are moved: the steps a
    // single conversion shows, in their order.
    context.progress.set_bar(90);
    context.progress.set_bar(95);
    const std::size_t pages_placed = placed.back().first;
    if (context.converted != nullptr) {
        *context.converted += static_cast<unsigned>(pages_placed);
    }
    if (!finish_document_sources(job, *set, pages_placed)) {
        return false;
    }
    context.progress.set_bar(95);
    context.progress.pause(100);
    const bool whole = pages_placed == set->included.size();
    if (whole && context.written != nullptr) {
        remember_document(context, document, files, set->states, set->included, listed, placed);
    }
    return whole;
}

} // namespace pixavo
