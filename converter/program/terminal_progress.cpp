#include "terminal_progress.h"

namespace pixavo {

TerminalProgress::~TerminalProgress() {
    if (started_ > 0) {
        std::fprintf(terminal_, "\r\033[K%u file%s handled\n", started_, started_ == 1 ? "" : "s");
        std::fflush(terminal_);
    }
}

void TerminalProgress::set_total(unsigned files) {
    list_.set_total(files);
}

void TerminalProgress::show_file(std::string_view path) {
    // "\r" and "erase to the end of the line" keep it to one line that is rewritten.
    if (list_.total() > 0) {
        // Begun before this one: done, or in progress beside it.
        std::fprintf(terminal_, "\r\033[K%s done, converting %.*s", list_.text().c_str(),
                     static_cast<int>(path.size()), path.data());
    } else {
        std::fprintf(terminal_, "\r\033[K%u done, converting %.*s", started_,
                     static_cast<int>(path.size()), path.data());
    }
    std::fflush(terminal_);
    ++started_;
    list_.begin();
}

} // namespace pixavo
