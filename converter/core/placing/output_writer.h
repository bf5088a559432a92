// Writes a conversion's images so that no partial output is ever visible under its final name:
// the library writes into a hidden temporary file beside the output, which is made durable and
// then renamed into place. A failed write leaves nothing behind.
#pragma once

#include "library/magick_handles.h"
#include "placing/file_placement.h"
#include "result.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace pixavo {

// What to write: the writer the library is asked for and the output path.
struct OutputTarget {
    std::string writer; // "BMP", "PS2" ...; empty when the library should go by the extension
    std::string path;
    // Why the folders of the path could not be made (an errno value), 0 when they were: the
    // reason given when the output cannot be made there.
    int folder_error = 0;
};

// A destination named by its path alone: the writer of its extension.
OutputTarget target_for_destination(const std::string& path);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A stream for the library to write an output into, on a duplicate of `fd`: fully buffered in
// large blocks and without per-call locking, since the library writes many outputs a byte at a
// time and only the writing thread uses the stream. It keeps the system's reason for the first
// write into the file that failed, which the library would not always tell (a writer that seeks
// back after the buffer failed to go out reports a damaged header, say).
class OutputStream {
public:
    explicit OutputStream(int fd);
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream();

    // Done when the stream was made, else the error number of what failed.
    const Result<>& opened() const { return opened_; }
    // Null when the stream could not be made.
    std::FILE* file() const { return file_; }
    // Flushes and closes the stream. Done, or the error number (the error's code) of the first
    // write into the file that failed (EIO when the stream failed otherwise).
    Result<> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
    std::FILE* file_ = nullptr;
    Result<> opened_;
};

// Names every image after `name` (writer prefix included), numbers their scenes and asks the
// library to write them in list order, only the first when the adjoin flag of `info` is on; into
// `info->file` when that is set. True when the library reports success.
bool write_images(ImageInfo* info, magick::ImageList& images, const std::string& name);

// The library's message about a failed write, from the images; empty when there is none.
std::string library_message(const magick::ImageList& images);

// Done when none of the library's writes of the images failed; else the system's reason for its
// first failed write (a full disk, say), as the library kept it, in the error's code.
Result<> library_writes(const magick::ImageList& images);

// Why a write of the images to `path` failed: the system's reason for a failed write, as the
// library kept it or as the output stream met it (`stream`), in the library's style ("unable to
// write image `path': reason"); else the library's own message.
Error write_failure(const magick::ImageList& images, const std::string& path,
                    const Result<>& stream);

// Names every image after the output and numbers their scenes, then writes them in list order
// with `info` (only the first when its adjoin flag is on), and places the output as `placing`
// says. Where the output went (a free name when the first was taken), or why it failed. Once
// `stop` is requested, the output is not placed: the write fails with ECANCELED's reason and
// leaves nothing.
Result<std::string> write_output(ImageInfo* info, magick::ImageList& images,
                                 const OutputTarget& target, const PlaceOptions& placing,
                                 const std::stop_token& stop);

// Writes a whole output into `file` without the image library; why not when it could not.
using StreamFill = std::function<Result<>(std::FILE* file)>;

// Fills `stream` with `fill` and finishes it: why the output `path` could not be written (the
// system's reason for a failed write first).
Result<> fill_output_stream(const StreamFill& fill, OutputStream& stream, const std::string& path);

// Writes an output that `fill` makes into its stream and places it as write_output places a
// single file, `stop` included.
Result<std::string> write_output_stream(const StreamFill& fill, const OutputTarget& target,
                                        const PlaceOptions& placing, const std::stop_token& stop);

} // namespace pixavo
