// How a conversion shows its progress: the file being converted, a status text and the position
// of a bar from 0 to 100. The converter's window implements it; runs without a window use
// NullProgress, which shows nothing and does not pause.
#pragma once

#include <string>
#include <string_view>

namespace pixavo {

// The status texts of a conversion's steps.
namespace status_text {
inline constexpr std::string_view reading_options = "Reading options...";
inline constexpr std::string_view writing = "Writing...";
inline constexpr std::string_view reading_files = "Reading files...";
} // namespace status_text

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

// How far the list of files a job converts has come: the files it holds (set_total) and how many
// of them are begun, that is shown (each show_file begins one), whether done since or not.
class FileCount {
public:
    void set_total(unsigned files) {
        total_ = files;
        begun_ = 0;
    }
    // One more file begun; never more than the total, once that is known.
    void begin() {
        if (total_ == 0 || begun_ < total_) {
            ++begun_;
        }
    }
    unsigned total() const { return total_; }
    unsigned begun() const { return begun_; }
    // "12 of 300"; empty while the total is not known.
    std::string text() const {
        return total_ == 0 ? std::string()
                           : std::to_string(begun_) + " of " + std::to_string(total_);
    }

private:
    unsigned total_ = 0; // 0: not known
    unsigned begun_ = 0;
};

} // namespace pixavo
