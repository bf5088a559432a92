// Start-up and shut-down of ImageMagick for the life of the program.
#pragma once

#include <string>

namespace pixavo {

// Starts the library once and grants this program the right to write the PostScript and PDF
// family, which the system policy of many distributions forbids: the program only ever writes
// those formats and never reads them, so reading them stays forbidden. The library's JPEG 2000
// encoder (OpenJPEG) is given the library's thread limit.
class MagickRuntime {
public:
    explicit MagickRuntime(const std::string& program_path);
    ~MagickRuntime();
    MagickRuntime(const MagickRuntime&) = delete;
    MagickRuntime& operator=(const MagickRuntime&) = delete;

    // Limits the threads the library uses for one operation, its JPEG 2000 encoder's included.
    // Call while the process runs no other thread that reads the environment.
    static void limit_threads(unsigned threads);

    // False when the write rights could not be granted; the message says why.
    bool write_rights_granted() const { return granted_; }
    const std::string& message() const { return message_; }

private:
    bool granted_ = false;
    std::string message_;
};

} // namespace pixavo
