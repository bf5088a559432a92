// How a conversion shows its progress: the file being converted, a status text and the position
// of a bar from 0 to 100. The converter's window implements it; runs without a window use
// NullProgress, which shows nothing and does not pause.
#pragma once

#include <string_view>

namespace pixavo {

class Progress {
public:
    virtual ~Progress() = default;
    virtual void show_file(std::string_view path) = 0;
    virtual void set_status(std::string_view text) = 0;
    virtual void set_bar(int position) = 0;
    // A pause that lets the user see the bar's final position; nothing without a window.
    virtual void pause(int milliseconds) = 0;
    // How many files the list now begun holds, before its first file is shown.
    virtual void set_total(unsigned) {}
};

class NullProgress final : public Progress {
public:
    void show_file(std::string_view) override {}
    void set_status(std::string_view) override {}
    void set_bar(int) override {}
    void pause(int) override {}
};

} // namespace pixavo
