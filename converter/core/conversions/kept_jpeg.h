// PDF pages that keep their source's JPEG data: the page's picture is the source's JPEG stream
// itself, neither decoded nor compressed again, so the page loses nothing and is hardly larger
// than its source.
#pragma once

#include "documents/pdf_join.h"
#include "model/job_settings.h"
#include "output_formats.h"

#include <optional>
#include <string_view>

namespace pixavo {

// Whether the PDF pages of a conversion into `format` keep their source's JPEG data: the setting
// is on, the output is a PDF and no resize is asked for.
bool keeps_jpeg_data(const JobSettings& settings, const OutputFormat& format);

// The page that shows the JPEG file `data` as it is, its size that of the picture at `dpi` dots
// per inch. None when a PDF reader could not show the data as it is: arithmetic coding, more than
// 8 bits a sample, a number of components other than 1, 3 or 4, or data that does not parse to a
// complete picture (such a source is converted as any other).
std::optional<JpegPage> kept_jpeg_page(std::string_view data, int dpi);

// The degrees clockwise a reader turns a page to show upright a picture of EXIF orientation
// `orientation` (0: none); no value for the mirrored orientations, which no turn undoes.
std::optional<int> upright_rotation(unsigned orientation);

} // namespace pixavo
