// The memory one conversion is expected to take, foretold from its source's header before it is
// handed out, so that the pictures converting side by side stay within the machine's memory.
//
// The library keeps the source's pixels in its pixel cache (pixel_cache_bytes a pixel: four
// channels of one quantum each); a turn upright makes a second picture of the same size, a resize a
// third of the target's size, and some writers hold a copy of the output picture of their own
// (writer_bytes_per_pixel). The figure is an upper bound of what the conversion holds at once; the
// job's own buffers and the decoder's rows are small beside it.
#pragma once

#include "model/job_settings.h"
#include "output_formats.h"
#include "workers/source_header.h"

#include <cstdint>
#include <optional>

namespace pixavo {

// Bytes a pixel takes in the library's pixel cache, as this library was built (Q16: 8).
std::uint64_t pixel_cache_bytes();

// Bytes a pixel of the output picture takes in the writer of `format` beyond the pixel cache:
// OpenJPEG's 32-bit samples of each channel, the filtered rows that the PNG writer hands whole to
// libdeflate, the compressed page a PDF or PostScript writer holds, the encoders' own pictures of
// WebP, AVIF and HEIC. Writers that write row by row take none.
std::uint64_t writer_bytes_per_pixel(const OutputFormat* format);

// The memory the conversion of a source with `header` into `format` with `settings` takes. A
// source without a header takes none: the decoder refuses it before it holds any pixels.
std::uint64_t predicted_memory(const std::optional<SourceHeader>& header,
                               const OutputFormat* format, const JobSettings& settings);

} // namespace pixavo
