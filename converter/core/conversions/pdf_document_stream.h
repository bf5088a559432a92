// A combined PDF joined while its pages are made: each page file handed over is appended to the
// document on a thread of its own, in order, so that when the last page is ready little is left
// to do but that page and the document's tables.
#pragma once

#include "conversions/task_thread.h"
#include "documents/pdf_join.h"
#include "placing/output_writer.h"
#include "placing/temporary_files.h"
#include "result.h"

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>

namespace pixavo {

class PdfDocumentStream {
public:
    // The document is written into a hidden file beside `document` (the path before a free name
    // is chosen); its title is the name of `document` without its extension.
    explicit PdfDocumentStream(std::string document);
    PdfDocumentStream(const PdfDocumentStream&) = delete;
    PdfDocumentStream& operator=(const PdfDocumentStream&) = delete;
    // A document that was not finished leaves nothing; the pages still waiting are not appended.
    ~PdfDocumentStream() { abandoned_ = true; }

    // Hands over the next page file; returns at once. The page file must stay until finish().
    void add(std::string page_file);

    // Waits for the pages handed over, writes the document's tables, makes the document durable
    // and gives it the first free name after the document's path (never replacing a file), unless
    // `stop` is requested by then. Returns the path it got, or why it could not be written
    // (nothing is then left).
    Result<std::string> finish(const std::stop_token& stop);

private:
    void append(const std::string& page_file);

    std::string document_;
    TemporaryFile temp_;
    FilePtr stream_;
    std::string failure_; // the first failure; no page is appended after it
    std::atomic<bool> abandoned_ = false;
    std::unique_ptr<PdfJoin> join_; // null when no join can be had
    TaskThread thread_;             // last: it ends before the rest goes
};

} // namespace pixavo
