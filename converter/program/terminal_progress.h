// One progress line on a terminal for runs without a window: how many files of the list are done,
// out of how many, and which one is being converted. The job log stays the report.
#pragma once

#include "model/progress.h"

#include <cstdio>
#include <string>

namespace pixavo {

class TerminalProgress final : public Progress {
public:
    explicit TerminalProgress(std::FILE* terminal) : terminal_(terminal) {}
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void show_file(std::string_view path) override;
    void set_status(std::string_view) override {}
    void set_bar(int) override {}
    void pause(int) override {}
    void set_total(unsigned files) override;

private:
    std::FILE* terminal_;
    unsigned started_ = 0; // by the whole run
    FileCount list_;       // of the list now converted
};

} // namespace pixavo
