// Whether a job's conversion workers back their large allocations with huge pages
// (worker_environment.h). The C library reads the setting once, as a worker starts, so it is made
// once for a job, from the pictures it converts, weighed by their pixels (the large ones take most
// of a job's time).
//
// Measured with bench/huge_pages.sh (transparent huge pages on madvise): huge pages spare the
// page faults of the many small buffers that a small picture's conversion takes (0.3 megapixels
// to GIF: about 45 % less time, to PNG about 4 %); for a large photo (12 and 100 megapixels, to
// PNG, TIFF, GIF and JPEG 2000 alike) faulting in its buffers as huge pages costs as much as it
// spares or more (up to about 10 % more time). The writer makes no difference of its own.
#pragma once

#include <cstdint>
#include <span>

namespace pixavo {

// Pictures below this many pixels are small: huge pages pay for them.
inline constexpr std::uint64_t huge_pages_below_pixels = 2'000'000;

// Whether huge pages pay for the conversion of a picture of `pixels`, whatever its format.
bool huge_pages_pay(std::uint64_t pixels);

// Whether a job whose pictures have `pixels` each uses huge pages: when those for which they pay
// hold at least half of all pixels. A job with no pixels known uses them, as a job of small
// pictures.
bool huge_pages_for(std::span<const std::uint64_t> pixels);

} // namespace pixavo
