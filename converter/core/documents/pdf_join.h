// Joins one-page PDF files, in order, into one PDF document.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pixavo {

// Writes one document of the pages of `page_files`, in order, to `out`, with the document title
// `title` (the first page file's other document information is kept). Each page's data stays in
// its page file until the writer copies it, one stream at a time; the page files are opened only
// while they are read, so the number of pages is not bounded by the number of open files.
// On failure `message` holds the reason.
bool join_pdf_pages(const std::vector<std::string>& page_files, const std::string& title,
                    std::FILE* out, std::string& message);

} // namespace pixavo
