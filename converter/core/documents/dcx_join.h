// Joins single-page DCX files, in order, into one DCX document.
#pragma once

#include "result.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pixavo {

// A DCX file starts with a table of 1024 page offsets that ends with a zero entry, so it holds at
// most this many pages; a longer list is refused and must be split by the caller.
inline constexpr std::size_t dcx_page_limit = 1023;

// Writes one DCX document of the pages of `page_files`, in order, into `out_fd`, which must be
// open for writing, seekable and empty; it stays open and the caller's. Every page of a page
// file (a page file normally holds one) is copied byte for byte; the document's header has the
// layout the image library writes (the magic number, then a table of 1024 little-endian offsets,
// zero after the last page), so a document joined from the single-page files of some pictures
// is the file the library writes for those pictures together. Memory holds a fixed copy buffer
// and the table, whatever the size of the pages; each page file is open only while it is read.
// A one-line reason when the document could not be written.
Result<> join_dcx_pages(const std::vector<std::string>& page_files, int out_fd);

} // namespace pixavo
