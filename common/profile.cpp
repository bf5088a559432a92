#include "profile.h"

#include "file_io.h"
#include "unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>

namespace pixavo {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string lower_copy(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::string_view unquote(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

// What one line of the file is.
struct LineView {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed and unquoted
};

LineView classify(std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') {
        return {};
    }
    if (t.front() == '[') {
        const auto close = t.find(']');
        const auto name = t.substr(1, close == std::string_view::npos ? t.npos : close - 1);
        return {LineView::Kind::Section, trim(name), {}};
    }
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) {
        return {};
    }
    return {LineView::Kind::Key, trim(t.substr(0, eq)), unquote(trim(t.substr(eq + 1)))};
}

bool holds_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != s.npos;
}

// A value that reading would change (outer blanks, a surrounding pair of quotes) is written inside
// quotes, so that it reads back exactly as it was written.
std::string stored_value(std::string_view value) {
    const bool needs_quotes =
        !value.empty() && (is_blank(value.front()) || is_blank(value.back()) ||
                           (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    return needs_quotes ? std::string("\"").append(value).append("\"") : std::string(value);
}

} // namespace

IniDocument IniDocument::parse(std::string_view text) {
    IniDocument doc;
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (text.starts_with(byte_order_mark)) {
        doc.byte_order_mark_ = true;
        text.remove_prefix(byte_order_mark.size());
    }
    doc.ends_with_newline_ = text.empty() || text.back() == '\n';
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        doc.lines_.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    doc.crlf_ =
        !doc.lines_.empty() && !doc.lines_.front().empty() && doc.lines_.front().back() == '\r';
    return doc;
}

std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view key) const {
    bool inside = false;
    for (const auto& line : lines_) {
        const LineView v = classify(line);
        if (v.kind == LineView::Kind::Section) {
            inside = same_name(v.name, section);
        } else if (inside && v.kind == LineView::Kind::Key && same_name(v.name, key)) {
            return std::string(v.value);
        }
    }
    return std::nullopt;
}

std::unordered_map<std::string, std::string>
IniDocument::section_values(std::string_view section) const {
    std::unordered_map<std::string, std::string> values;
    bool inside = false;
    for (const auto& line : lines_) {
        const LineView v = classify(line);
        if (v.kind == LineView::Kind::Section) {
            inside = same_name(v.name, section);
        } else if (inside && v.kind == LineView::Kind::Key) {
            values.try_emplace(lower_copy(v.name), v.value);
        }
    }
    return values;
}

namespace {

bool bad_section_name(std::string_view s) {
    return trim(s).empty() || trim(s) != s || holds_line_break(s) ||
           s.find_first_of("=[]") != s.npos;
}

bool bad_key_name(std::string_view s) {
    return trim(s).empty() || trim(s) != s || holds_line_break(s) || s.find('=') != s.npos ||
           s.front() == '[' || s.front() == ';' || s.front() == '#';
}

} // namespace

bool storable_value(std::string_view value) {
    return !holds_line_break(value);
}

bool IniDocument::append(std::string_view key, std::string_view value) {
    if (bad_key_name(key) || !storable_value(value)) {
        return false;
    }
    lines_.push_back(std::string(key) + "=" + stored_value(value) + (crlf_ ? "\r" : ""));
    ends_with_newline_ = true;
    return true;
}

bool IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    if (bad_section_name(section) || bad_key_name(key) || !storable_value(value)) {
        return false;
    }
    const std::string cr = crlf_ ? "\r" : "";
    std::string line = std::string(key) + "=" + stored_value(value) + cr;

    bool inside = false;
    std::optional<std::size_t> insert_at; // after the last non-blank line of the section
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const LineView v = classify(lines_[i]);
        if (v.kind == LineView::Kind::Section) {
            if (insert_at) {
                break; // the section has ended without the key
            }
            inside = same_name(v.name, section);
            if (inside) {
                insert_at = i + 1;
            }
        } else if (inside) {
            if (v.kind == LineView::Kind::Key && same_name(v.name, key)) {
                lines_[i] = std::move(line);
                return true;
            }
            if (!trim(lines_[i]).empty()) {
                insert_at = i + 1;
            }
        }
    }
    if (insert_at) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insert_at), std::move(line));
        return true;
    }
    if (!lines_.empty() && !trim(lines_.back()).empty()) {
        lines_.push_back(cr); // a blank line between sections keeps the file easy to read
    }
    lines_.push_back(std::string("[").append(section).append("]") + cr);
    lines_.push_back(std::move(line));
    ends_with_newline_ = true;
    return true;
}

std::string IniDocument::text() const {
    std::string out = byte_order_mark_ ? "\xEF\xBB\xBF" : "";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        if (i + 1 < lines_.size() || ends_with_newline_) {
            out += '\n';
        }
    }
    return out;
}

std::optional<int> parse_profile_int(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) {
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = std::min<long long>(magnitude * 10 + (text[i] - '0'), 1LL << 32);
    }
    const long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

namespace {

bool is_link(const std::filesystem::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Why a file could not be opened or read, after a call failed with `error`.
std::string reason(const std::filesystem::path& file, int error) {
    return error == ELOOP && is_link(file) ? "the file is a link" : std::strerror(error);
}

// Opens the file for reading without following a link in its last component and without waiting:
// opening a FIFO or a device must not hold the program up. `extra_flags` may add O_CREAT.
UniqueFd open_profile(const std::filesystem::path& file, int extra_flags = 0) {
    return UniqueFd(
        ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extra_flags, 0666));
}

std::string size_limit_text() {
    return std::to_string(largest_profile_size / (1024 * 1024)) + " MiB";
}

// What keeps an opened file from being read as a settings file: none for a regular file within
// the size limit.
enum class Refusal { none, folder, not_regular, too_large };

Refusal refusal_of(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) {
        return Refusal::folder;
    }
    if (!S_ISREG(status.st_mode)) {
        return Refusal::not_regular;
    }
    return static_cast<std::uintmax_t>(status.st_size) > largest_profile_size ? Refusal::too_large
                                                                              : Refusal::none;
}

// The refusal as the end of a sentence about the file.
std::string refusal_text(Refusal refusal) {
    switch (refusal) {
    case Refusal::folder:
        return std::strerror(EISDIR);
    case Refusal::not_regular:
        return "it is not a regular file (a FIFO, a socket or a device)";
    case Refusal::too_large:
        return "it is larger than " + size_limit_text();
    case Refusal::none:
        break;
    }
    return {};
}

// The file's content, read to its end; the error number when reading fails, EFBIG when the file
// has grown beyond the size limit.
Result<std::string> read_limited(int fd) {
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail_with_code(errno);
        }
        if (n == 0) {
            return data;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        if (data.size() > largest_profile_size) {
            return fail_with_code(EFBIG);
        }
    }
}

} // namespace

Result<IniDocument> load_profile_checked(const std::filesystem::path& file) {
    const UniqueFd fd = open_profile(file);
    if (!fd) {
        const int error = errno;
        if (error == ENOENT) {
            return IniDocument{};
        }
        if (error == ELOOP && is_link(file)) {
            return fail(file.string() + " is a link; it is not read.");
        }
        return fail(file.string() + " cannot be read: " + std::strerror(error) + ".");
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return fail(file.string() + " cannot be read: " + std::strerror(errno) + ".");
    }
    if (const Refusal refusal = refusal_of(status); refusal != Refusal::none) {
        return fail(file.string() + " cannot be read: " + refusal_text(refusal) + ".");
    }
    const auto text = read_limited(fd.get());
    if (!text) {
        const int error = text.error().code;
        return fail(file.string() + " cannot be read: " +
                    (error == EFBIG ? refusal_text(Refusal::too_large)
                                    : std::string(std::strerror(error))) +
                    ".");
    }
    return IniDocument::parse(*text);
}

IniDocument load_profile(const std::filesystem::path& file) {
    const auto loaded = load_profile_checked(file);
    return loaded ? *loaded : IniDocument{};
}

std::string read_text(const IniDocument& doc, std::string_view section, std::string_view key,
                      std::string_view fallback) {
    auto value = doc.value(section, key);
    return value && !value->empty() ? std::move(*value) : std::string(fallback);
}

std::string read_text(const std::filesystem::path& file, std::string_view section,
                      std::string_view key, std::string_view fallback) {
    return read_text(load_profile(file), section, key, fallback);
}

int read_int(const IniDocument& doc, std::string_view section, std::string_view key, int fallback) {
    const auto value = doc.value(section, key);
    const auto number = value ? parse_profile_int(*value) : std::nullopt;
    return number.value_or(fallback);
}

int read_int(const std::filesystem::path& file, std::string_view section, std::string_view key,
             int fallback) {
    return read_int(load_profile(file), section, key, fallback);
}

namespace {

// Whether the file may be replaced by a new one. Replacing goes through the folder, so it would
// succeed where writing the file itself is not allowed; the file's own permissions decide. A file
// that nobody may write was made read-only on purpose, and root respects that too.
bool is_writable(const std::filesystem::path& file, const struct stat& status) {
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

tl::unexpected<Error> failed(std::string why) {
    return fail(why.empty() ? std::string("the file cannot be written") : std::move(why));
}

// Whether a write changes the file's content or replaces all of it. Only content that is changed
// is read, so the size limit applies to it alone.
enum class Write { change, replace_all };

// Runs `change` on the current content of the file (an empty document for Write::replace_all)
// while holding its lock, then replaces the file with the result. The lock is taken on the file
// itself; a writer that waited on a file another writer has since replaced notices the new inode
// and starts again on it.
Result<> update_profile(const std::filesystem::path& file, Write write,
                        const std::function<bool(IniDocument&)>& change) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const UniqueFd fd = open_profile(file, O_CREAT);
        if (!fd) {
            return failed(reason(file, errno));
        }
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0) {
            return failed(std::strerror(errno));
        }
        // Checked before the lock is taken: nothing else should wait on a file that is refused.
        if (const Refusal refusal = refusal_of(opened);
            refusal != Refusal::none && (refusal != Refusal::too_large || write == Write::change)) {
            return failed("the file cannot be used: " + refusal_text(refusal));
        }
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                return failed(std::strerror(errno));
            }
        }
        struct stat held {};
        struct stat current {};
        if (::fstat(fd.get(), &held) != 0) {
            return failed(std::strerror(errno));
        }
        if (::lstat(file.c_str(), &current) != 0 || current.st_ino != held.st_ino ||
            current.st_dev != held.st_dev) {
            continue; // replaced or removed while we waited
        }
        if (!is_writable(file, held)) {
            return failed("the file is read-only");
        }
        IniDocument doc;
        if (write == Write::change) {
            if (refusal_of(held) == Refusal::too_large) {
                return failed("the file cannot be used: " + refusal_text(Refusal::too_large));
            }
            const auto text = read_limited(fd.get());
            if (!text) {
                const int error = text.error().code;
                return failed(error == EFBIG
                                  ? "the file cannot be used: " + refusal_text(Refusal::too_large)
                                  : std::string(std::strerror(error)));
            }
            doc = IniDocument::parse(*text);
        }
        if (!change(doc)) {
            return failed("the value cannot be stored in the file");
        }
        if (const Result<> replaced = replace_file_atomically(file, doc.text(), held); !replaced) {
            return failed(std::strerror(replaced.error().code));
        }
        return {};
    }
    return failed("the file keeps being replaced");
}

} // namespace

Result<> try_write_text(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value) {
    return update_profile(file, Write::change,
                          [&](IniDocument& doc) { return doc.set(section, key, value); });
}

bool write_text(const std::filesystem::path& file, std::string_view section, std::string_view key,
                std::string_view value) {
    return static_cast<bool>(try_write_text(file, section, key, value));
}

bool write_profile(const std::filesystem::path& file, const IniDocument& whole) {
    return static_cast<bool>(update_profile(file, Write::replace_all, [&](IniDocument& doc) {
        doc = whole;
        return true;
    }));
}

} // namespace pixavo
