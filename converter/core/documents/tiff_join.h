// Joins single-page TIFF files, in order, into one multi-page TIFF document.
#pragma once

#include "result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pixavo {

// A page's number and the page count are stored as 16-bit values, so a document holds at most
// this many pages; a longer list is refused and must be split by the caller.
inline constexpr std::size_t tiff_page_limit = 65535;

struct TiffJoinOptions {
    // A classic TIFF file cannot pass 4 GiB. The document holds every byte of the page files
    // except their 8-byte headers, and each page's directory grows by one entry (12 bytes, the
    // page's subfile type), so it is never more than a few bytes per page larger than the page
    // files together. When they hold more than this many bytes the document is written as
    // BigTIFF; the 64 MiB margin covers the added entries of the longest page list many times.
    std::uint64_t bigtiff_above = (std::uint64_t{4} << 30) - (std::uint64_t{64} << 20);
};

// Writes one multi-page TIFF of the pages of `page_files`, in order, into `out_fd`, which must be
// open for reading and writing, seekable and empty; it stays open and the caller's. Every image
// directory of every page file becomes one page (a page file normally holds one): its tags and
// its compressed strips or tiles are copied as they are, never decoded, so each page keeps the
// pixels, compression, photometric, resolution and profiles of its page file; each page is
// marked as a page of the document and numbered (index from 0, page count). Memory holds one
// page's tags and a fixed copy buffer, whatever the number or size of the pages; each page file
// is open only while it is read.
// A one-line reason when the document could not be written (the TIFF library's own text where it
// gave one); the library writes nothing to the standard streams.
Result<> join_tiff_pages(const std::vector<std::string>& page_files, int out_fd,
                         const TiffJoinOptions& options = {});

} // namespace pixavo
