#include "library/magick_runtime.h"

#include "library/magick_handles.h"

namespace pixavo {

namespace {

// Only the write right is named, so these coders stay unreadable.
constexpr const char* write_policy =
    "<policymap>"
    "<policy domain=\"coder\" rights=\"write\" pattern=\"{PS,PS2,PS3,EPS,EPI,EPT,EPSI,EPSF,PDF}\"/>"
    "</policymap>";

} // namespace

MagickRuntime::MagickRuntime(const std::string& program_path) {
    MagickCoreGenesis(program_path.c_str(), MagickFalse);
    const auto exception = magick::make_exception();
    granted_ = SetMagickSecurityPolicy(write_policy, exception.get()) != MagickFalse;
    message_ = magick::message_of(exception.get());
}

void MagickRuntime::limit_threads(unsigned threads) {
    SetMagickResourceLimit(ThreadResource, threads > 0 ? threads : 1);
}

MagickRuntime::~MagickRuntime() {
    MagickCoreTerminus();
}

} // namespace pixavo
