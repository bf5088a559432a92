// Joins one-page PDF files, in order, into one PDF document, page file by page file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pixavo {

// Writes a PDF document into a stream while its pages come: each page file's pages are appended
// as the page file is added, so a page's data is written as soon as its page file is ready and
// the page file can then go. Every object a page uses (its contents, pictures, thumbnail, fonts)
// is copied under a new number, and every stream's data is copied as the page file holds it,
// never decoded or compressed again. Memory holds the object numbers of the document and the
// objects of one page file, whatever the number and size of the pages.
class PdfJoin {
public:
    // `out` is the caller's and must be empty; nothing is written before the first page.
    explicit PdfJoin(std::FILE* out) : out_(out) {}
    PdfJoin(const PdfJoin&) = delete;
    PdfJoin& operator=(const PdfJoin&) = delete;

    // Appends the pages of `page_file` (a page file normally holds one). False when the page file
    // cannot be read or the stream not written, with the reason in `message`; the document
    // cannot be finished then.
    bool add(const std::string& page_file, std::string& message);

    // Writes the page tree, the document information (that of the first page file, with the title
    // `title`) and the cross-reference table, and flushes the stream. False when the stream could
    // not be written.
    bool finish(const std::string& title, std::string& message);

    std::size_t pages() const { return kids_.size(); }

private:
    void begin(const std::string& version);
    void note_version(const std::string& version);
    void put(std::string_view text);
    int new_number();
    void start_object(int number);
    bool written(std::string& message);

    // The first three numbers belong to the catalog, the page tree and the information.
    static constexpr int catalog_number = 1;
    static constexpr int pages_number = 2;
    static constexpr int info_number = 3;

    std::FILE* out_;
    std::uint64_t at_ = 0;               // bytes written so far
    std::vector<std::uint64_t> offsets_; // of each object, by number; 0: not yet written
    std::vector<int> kids_;              // the page objects, in order
    bool begun_ = false;
    bool broken_ = false;
    std::string header_version_; // the version the header gives: the first page file's
    std::string version_;        // the highest version of a page file
    bool info_taken_ = false;
    std::string info_entries_; // the first page file's information, without its title

    struct PageFileCopy; // the copying of one page file's objects
};

// Writes one document of the pages of `page_files`, in order, to `out` with the document title
// `title`. On failure `message` holds the reason.
bool join_pdf_pages(const std::vector<std::string>& page_files, const std::string& title,
                    std::FILE* out, std::string& message);

} // namespace pixavo
