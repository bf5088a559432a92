// The option loop: walks an option vector the way ImageMagick's command-line tools do. Plain
// elements are inputs and are read into the image list; elements that begin with a sign are
// options, and the options the loop knows are taken into the image settings and checked.
#pragma once

#include "formats/option_vector.h"
#include "library/magick_handles.h"
#include "model/job_log.h"

#include <functional>
#include <string>

namespace pixavo {

enum class OptionTable {
    SettingsDriven, // every option but "colorspace" and "rotate"; "quality" keeps its value
    CommandLine,    // every option; "quality" is checked but not kept
};

// Reads one input element into a list of images (empty when nothing could be read).
using InputReader = std::function<magick::ImageList(const std::string& element)>;

struct OptionLoopResult {
    bool ok = false;           // false: an option check failed
    std::size_t position = 0;  // final loop position (the output element's index when ok)
    std::string last_examined; // the element at which the loop last stood (see run_option_loop)
};

// Walks positions 1 up to, but not including, the last element. Inputs are read with `read` and
// linked after the images already in `images`. Known options set fields of `info`; a failed check
// with a message writes that message as a line to `log` (flushed) and ends the loop.
// For the options "compress", "interlace" and "colorspace" the element last examined is their
// argument; otherwise it is the element itself.
// A "-sample" size must leave every picture read at least 1 by 1 (the pictures read after it
// included): otherwise the walk fails with "Bad size argument", as it does at once for a size
// that names a width or height of 0 or one too large for the library.
OptionLoopResult run_option_loop(const OptionVector& vector, OptionTable table, ImageInfo* info,
                                 magick::ImageList& images, JobLog& log, const InputReader& read);

} // namespace pixavo
