// The one way a source becomes an output: open it, run the option loop (which reads it), check
// that a picture was read, apply the options, fit the pictures to the format, write them. Single
// outputs, command-line conversions and the pages of a combined document all go through it; the
// caller decides what to log about the outcome and where the output is written.
#pragma once

#include "conversions/conversion_outcome.h"
#include "formats/option_vector.h"
#include "library/magick_handles.h"
#include "model/file_identity.h"
#include "model/job_log.h"
#include "model/job_settings.h"
#include "model/progress.h"
#include "placing/open_source.h"
#include "placing/output_writer.h"

#include <functional>
#include <optional>
#include <string>

namespace pixavo {

// How a source's vector is read and written.
enum class ConversionKind {
    // A single output of the settings: the source is read once, through its open descriptor,
    // and the pictures are fitted to the output format before they are written.
    Single,
    // A conversion named on the command line: every input of the vector is a file of its own,
    // read with fresh settings.
    CommandLine,
    // A page of a combined PDF: one input of the document's vector, read as its own file with
    // fresh settings, its density always per inch.
    PdfPage,
};

// One source to convert.
struct SourceConversion {
    const JobSettings& settings;
    const OutputFormat& format;
    const std::string& source;
    std::optional<FileIdentity> listed; // the file a walk listed under the source's name
    const OptionVector& vector;
    ConversionKind kind;
};

// Writes the finished pictures of `source`: the result says where they went, or why not.
using PictureWriter = std::function<Result<std::string>(ImageInfo* info, magick::ImageList& images,
                                                        const OpenSource& source)>;

// Writes an output made straight into a stream, not by the image library (a PDF page that keeps
// its source's JPEG data, kept_jpeg.h): the result says where it went, or why not.
using StreamWriter =
    std::function<Result<std::string>(const StreamFill& fill, const OpenSource& source)>;

// Converts one source into one outcome. The option loop's lines (a refusal's reasons among them)
// go to `option_lines`; nothing else is logged. `progress` is told of the reading and writing
// stages. With `write_stream`, a PDF page that keeps its source's JPEG data is written by it,
// without the option loop and the library (a source whose data cannot be kept as it is is
// converted as any other).
ConversionResult convert_one(const SourceConversion& conversion, JobLog& option_lines,
                             Progress& progress, const PictureWriter& write,
                             const StreamWriter& write_stream = {});

} // namespace pixavo
