/*
 * Reaches the windows through one entry function looked up in a library loaded at run time. The
 * calls build on each other: loaded() must be true before open(), and open() must have returned
 * nothing before run().
 */
#include "window_library.h"

#include "locations.h"

namespace pixavo {

WindowLibrary::WindowLibrary() : module_(suite_file::window_library) {
    if (!module_.loaded()) {
        error_ = module_.error();
        return;
    }
    open_ = module_.function<OpenWindowSession>(open_window_session_entry);
    if (open_ == nullptr) {
        error_ = std::string(suite_file::window_library) + " has no " + open_window_session_entry;
    }
}

std::optional<int> WindowLibrary::open(int& argc, char** argv, const DisplayRefusal& refusal) {
    // A null session means refusal.
    session_.reset(open_(&argc, argv, &refusal));
    return session_ ? std::nullopt : std::optional<int>(refusal.exit_code);
}

int WindowLibrary::run(const WindowedRun& run, std::stop_token stop, std::stop_source cancel) {
    return session_->run(run, std::move(stop), std::move(cancel));
}

} // namespace pixavo
