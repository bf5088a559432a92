// Whether a job's conversion workers back their large allocations with huge pages
// (worker_environment.h). The C library reads the setting once, as a worker starts, so it is made
// once for a job, from the pictures it converts, weighed by their pixels (the large ones take most
// of a job's time).
//
// Measured with bench/huge_pages.sh (transparent huge pages on madvise): huge pages spare the
// page faults of the many small buffers that a small picture's conversion takes (0.3 megapixels
// to GIF: about 45 % less time) and of OpenJPEG's buffers; for a large photo written to PNG, TIFF
// or GIF, faulting in its buffers as huge pages costs more than it spares (about 10 % more time).
#pragma once

#include "output_formats.h"

#include <cstdint>
#include <span>

namespace pixavo {

// Pictures from this many pixels on are large: huge pages pay for them only in the writers
// below.
inline constexpr std::uint64_t huge_pages_large_picture = 2'000'000;

// Whether huge pages pay for the conversion of a picture of `pixels` into `format`: for a small
// picture, and for a large one written to JPEG 2000.
bool huge_pages_pay(std::uint64_t pixels, const OutputFormat* format);

struct PictureWork {
    std::uint64_t pixels = 0;
    const OutputFormat* format = nullptr;
};

// Whether a job of `pictures` uses huge pages: when those for which they pay hold at least half of
// all pixels. A job with no pixels known uses them, as a job of small pictures.
bool huge_pages_for(std::span<const PictureWork> pictures);

} // namespace pixavo
