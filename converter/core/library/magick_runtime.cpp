#include "library/magick_runtime.h"

#include "library/magick_handles.h"

#include <cstdlib>
#include <string>

namespace pixavo {

namespace {

// Only the write right is named, so these coders stay unreadable.
constexpr const char* write_policy =
    "<policymap>"
    "<policy domain=\"coder\" rights=\"write\" pattern=\"{PS,PS2,PS3,EPS,EPI,EPT,EPSI,EPSF,PDF}\"/>"
    "</policymap>";

// OpenJPEG, which encodes JPEG 2000 for the library, runs one thread unless OPJ_NUM_THREADS names
// more; it reads the variable each time the library makes an encoder. It is given the library's
// own limit, so that a worker that converts alone encodes on the cores it was given. The threads
// change which thread codes which block, never the bytes written.
void share_threads_with_openjpeg(MagickSizeType threads) {
    ::setenv("OPJ_NUM_THREADS", std::to_string(threads > 0 ? threads : 1).c_str(), 1);
}

} // namespace

MagickRuntime::MagickRuntime(const std::string& program_path) {
    MagickCoreGenesis(program_path.c_str(), MagickFalse);
    const auto exception = magick::make_exception();
    granted_ = SetMagickSecurityPolicy(write_policy, exception.get()) != MagickFalse;
    message_ = magick::message_of(exception.get());
    share_threads_with_openjpeg(GetMagickResourceLimit(ThreadResource));
}

void MagickRuntime::limit_threads(unsigned threads) {
    SetMagickResourceLimit(ThreadResource, threads > 0 ? threads : 1);
    share_threads_with_openjpeg(GetMagickResourceLimit(ThreadResource));
}

MagickRuntime::~MagickRuntime() {
    MagickCoreTerminus();
}

} // namespace pixavo
