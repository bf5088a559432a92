// What every join asks of the file it writes the document into.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace pixavo {

// True when `fd` is an empty file, as a join needs it: the joins place the page data by offsets
// from the start of the file (the TIFF library at its end), so earlier content would give a broken
// document. Otherwise false with the reason in `message`.
inline bool is_empty_output(int fd, std::string& message) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        message = std::strerror(errno);
        return false;
    }
    if (facts.st_size != 0) {
        message = "the document file is not empty";
        return false;
    }
    return true;
}

} // namespace pixavo
