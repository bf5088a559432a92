// What every join asks of the file it writes the document into.
#pragma once

#include "result.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace pixavo {

// Done when `fd` is an empty file, as a join needs it: the joins place the page data by offsets
// from the start of the file (the TIFF library at its end), so earlier content would give a broken
// document. Otherwise the reason.
inline Result<> check_empty_output(int fd) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        return fail(std::strerror(errno), errno);
    }
    if (facts.st_size != 0) {
        return fail("the document file is not empty");
    }
    return {};
}

} // namespace pixavo
