// One document made of every collected source, one page per picture, in list order: a PDF, a
// multi-page TIFF or a DCX. Each source is first made into a page file of its own (see
// document_page.h), side by side when the job has workers; the page files are joined, in order,
// into the document (a PDF's while the later pages are being made, a TIFF's or a DCX's once all
// are), so memory holds about one picture per page being made, whatever the number of pages.
#pragma once

#include "conversions/conversion.h"
#include "conversions/document_page.h"
#include "model/source_plan.h"
#include "result.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace pixavo {

// The name of the document without its extension: the PDF name of the settings, or the source
// folder's own name when that is empty.
std::string combined_document_name(const JobSettings& settings);

// The path of the document of `format`: <target>/<name><extension>, in normal form, before a free
// name is chosen.
std::string combined_document_path(const JobSettings& settings, const OutputFormat& format);

// Told of each page's result with the page's index, in list order, as soon as that page and every
// page before it have their result; a page that is not made ends the telling.
using PageReady = std::function<void(std::size_t, const PageResult&)>;

// Makes the pages of a list of page plans, telling `ready` of each; the results are by index,
// none for a page not made.
using PageMaker = std::function<std::vector<std::optional<PageResult>>(
    const std::vector<SourcePlan>&, const PageReady& ready)>;

// Makes the pages one after another in this process, up to the first that is refused or fails.
std::vector<std::optional<PageResult>> make_pages_here(const JobSettings& settings,
                                                       const std::vector<SourcePlan>& pages,
                                                       const PageReady& ready = {});

// One TIFF or DCX document to be joined from its page files, in order, once all are made (a PDF
// is joined while its pages are made, by a PdfDocumentStream).
struct JoinPlan {
    int format = 0;       // the output format number, as it travels to another process
    std::string document; // the path, before a free name is chosen
    std::vector<std::string> page_files;
};

// Joins the page files into a hidden file beside the document, makes it durable and gives it the
// first free name after `plan.document` (never replacing a file), unless `stop` is requested by
// then. Returns the path it got, or why it could not be written (nothing is then left).
Result<std::string> join_document(const JoinPlan& plan, const std::stop_token& stop);

using DocumentJoiner = std::function<Result<std::string>(const JoinPlan&)>;

// How a combined document gets its pages made and joined: in this process, or by the job's
// workers; and the stop that is seen between its steps.
struct DocumentWork {
    PageMaker make_pages;
    DocumentJoiner join;
    std::stop_token stop;
};

// Writes the document of `files` with the context's format into the target folder under the first
// free name (a DCX holds at most 1023 pages, a TIFF 65535: the pages after that go on in a next
// document with the next free name, and a line says so). Files that cannot be read are left out
// without a log line; when none can be read, the two "cannot be read" lines are logged and no
// document is made. After the document is written, every file that went into it is moved or deleted
// as the settings say. False when no document was written. `listed` gives, by index, the file a
// walk listed under each name, when one did: only that file is read. A stop of `work.stop` ends it
// at its next step: once its pages are made, before and after each document is placed, and
// before each file is moved or deleted; nothing more is logged then, and what was not placed
// leaves nothing.
bool write_combined_document(ConversionContext& context, const std::vector<std::string>& files,
                             const DocumentWork& work,
                             const std::vector<std::optional<FileIdentity>>& listed = {});

// The same with the pages made and joined in this process.
bool write_combined_document(ConversionContext& context, const std::vector<std::string>& files);

} // namespace pixavo
