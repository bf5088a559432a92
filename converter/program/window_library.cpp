#include "window_library.h"

namespace pixavo {

WindowLibrary::WindowLibrary() : module_(window_library_name) {
    if (!module_.loaded()) {
        error_ = module_.error();
        return;
    }
    open_ = module_.function<OpenWindowSession>(open_window_session_entry);
    if (open_ == nullptr) {
        error_ = std::string(window_library_name) + " has no " + open_window_session_entry;
    }
}

bool WindowLibrary::open(int& argc, char** argv) {
    session_.reset(open_(&argc, argv));
    return session_ != nullptr;
}

int WindowLibrary::run(const WindowedJob& job) {
    return session_->run(job);
}

} // namespace pixavo
