// Joins one-page PDF files, in order, into one PDF document, page file by page file.
#pragma once

#include "result.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace pixavo {

// Writes a PDF document into a stream while its pages come: each page file's pages are appended
// as the page file is added, so a page's data is written as soon as its page file is ready and
// the page file can then go. Every object a page uses (its contents, pictures, thumbnail, fonts)
// is copied under a new number, and every stream's data is copied as the page file holds it,
// never decoded or compressed again. Memory holds the object numbers of the document and the
// objects of one page file, whatever the number and size of the pages.
class PdfJoin {
public:
    // A join writing into `out`, which is the caller's and must be empty; nothing is written
    // before the first page. It is made by the PDF library beside the programs
    // (pixavo_imgmill_pdf.so), which is loaded at the first join. Null when that library cannot
    // be loaded: the reason then.
    static Result<std::unique_ptr<PdfJoin>> open(std::FILE* out);

    virtual ~PdfJoin() = default;

    // Appends the pages of `page_file` (a page file normally holds one). The reason when the page
    // file cannot be read or the stream not written; the document cannot be finished then.
    virtual Result<> add(const std::string& page_file) = 0;

    // Writes the page tree, the document information (that of the first page file, with the title
    // `title`) and the cross-reference table, and flushes the stream. The reason when the stream
    // could not be written.
    virtual Result<> finish(const std::string& title) = 0;
};

// A JPEG picture shown whole on a page of its own, its data embedded as it is (the page's picture
// is the JPEG stream itself, never decoded or compressed again).
struct JpegPage {
    std::string_view data; // the JPEG data, from its start-of-image to its end-of-image marker
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned components = 3; // 1 grey, 3 RGB, 4 CMYK
    bool inverted = false; // CMYK stored inverted, as Adobe's writers do: the page inverts it back
    double page_width = 0; // the page's size in points
    double page_height = 0;
    int rotation = 0; // degrees clockwise a reader turns the page to show it: 0, 90, 180 or 270
};

// Writes a one-page PDF document showing `page` into `out`, which is the caller's. The reason when
// the PDF library cannot be loaded or the stream not written.
Result<> write_jpeg_page(std::FILE* out, const JpegPage& page);

// The PDF library's entries (the library is suite_file::pdf_library): one makes a join writing
// into `out`, the other writes a one-page document of a JPEG picture.
inline constexpr const char* open_pdf_join_entry = "pixavo_open_pdf_join";
using OpenPdfJoin = PdfJoin* (*)(std::FILE* out);
inline constexpr const char* write_jpeg_page_entry = "pixavo_write_jpeg_page";
using WriteJpegPage = Result<> (*)(std::FILE* out, const JpegPage& page);

} // namespace pixavo
