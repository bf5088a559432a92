#include "workers/source_header.h"

#include "file_io.h"
#include "library/jpeg_frame.h"
#include "unique_fd.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {

namespace {

// The markers before a frame header are a few application segments of at most 64 KiB each; a
// file whose frame header lies further in is taken as one whose size is not known.
constexpr std::size_t frame_search_bytes = 1u << 20;

} // namespace

std::optional<SourceHeader> read_source_header(const std::string& path) {
    // No link is followed and a FIFO put at the name does not hold the job.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // The file's first bytes, as many as the frame header may need.
    std::string data(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), frame_search_bytes),
        '\0');
    const Result<std::size_t> got =
        read_at(file.get(), reinterpret_cast<unsigned char*>(data.data()), data.size(), 0);
    if (!got) {
        return std::nullopt;
    }
    data.resize(*got);
    const std::optional<JpegFrame> frame = read_jpeg_frame(data);
    if (!frame) {
        return std::nullopt;
    }
    return SourceHeader{frame->width, frame->height, jpeg_exif_orientation(data),
                        static_cast<std::uint64_t>(info.st_size)};
}

} // namespace pixavo
