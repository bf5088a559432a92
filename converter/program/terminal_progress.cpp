#include "terminal_progress.h"

namespace pixavo {

TerminalProgress::~TerminalProgress() {
    if (started_ > 0) {
        std::fprintf(terminal_, "\r\033[K%u file%s handled\n", started_, started_ == 1 ? "" : "s");
        std::fflush(terminal_);
    }
}

void TerminalProgress::set_total(unsigned files) {
    total_ = files;
    in_list_ = 0;
}

void TerminalProgress::show_file(std::string_view path) {
    // "\r" and "erase to the end of the line" keep it to one line that is rewritten.
    if (total_ > 0) {
        std::fprintf(terminal_, "\r\033[K%u of %u done, converting %.*s", in_list_, total_,
                     static_cast<int>(path.size()), path.data());
    } else {
        std::fprintf(terminal_, "\r\033[K%u done, converting %.*s", started_,
                     static_cast<int>(path.size()), path.data());
    }
    std::fflush(terminal_);
    ++started_;
    ++in_list_;
}

} // namespace pixavo
