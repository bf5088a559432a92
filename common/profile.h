// Reading and writing settings in the INI text layout shared by the programs of the suite.
//
// A line "[name]" opens a section; "key=value" lines follow. Section and key names match without
// regard to case. Values are trimmed and lose one pair of surrounding double quotes. A write keeps
// every other line of the file as it was (comments, unknown keys, order, line ends), appends a
// missing key at the end of its section and a missing section at the end of the file, and replaces
// the file atomically under an advisory lock, so that programs sharing the file never see half of
// it and never lose each other's keys. LF and CRLF files are both read, and so is a file that
// begins with a UTF-8 byte order mark (which a rewrite keeps).
//
// A file that is read-only is never replaced: one without any write permission (for root too), or
// one this process may not write although it may write the folder. A rewrite keeps the file's
// permissions and, when the writer may give it away (root), its owner and group. Only a regular
// file of at most largest_profile_size bytes is read or rewritten.
#pragma once

#include "result.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pixavo {

// The text of one INI file, kept line by line so that a change rewrites nothing else.
class IniDocument {
public:
    IniDocument() = default;
    static IniDocument parse(std::string_view text);

    // The value of a key, trimmed and unquoted; no value when the key is absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Every key of one section with its value, keys in lower case; the first of duplicates wins.
    std::unordered_map<std::string, std::string> section_values(std::string_view section) const;

    // Sets a key, adding it (and its section) when missing. Refuses names and values that would
    // break the line layout (line breaks; '=' or ']' in a name) and returns false for them.
    bool set(std::string_view section, std::string_view key, std::string_view value);

    // Appends a key line at the end of the document, inside the last section, without looking for
    // an existing key: for writers that build a file from nothing. Same refusals as set().
    bool append(std::string_view key, std::string_view value);

    std::string text() const;

private:
    std::vector<std::string> lines_; // without their '\n'; a '\r' before it stays in the line
    bool ends_with_newline_ = true;
    bool crlf_ = false;
    bool byte_order_mark_ = false; // the text began with one; it is not part of the first line
};

// Whether a value can be written into a settings file and read back as it was: anything but a
// line break.
bool storable_value(std::string_view value);

// Parses an integer the way settings are read: leading blanks, an optional sign, then decimal
// digits up to the first non-digit. No digit gives 0; an empty text gives no value. Values beyond
// the range of int are clamped.
std::optional<int> parse_profile_int(std::string_view text);

// The largest settings file that is read or rewritten; a larger one is refused as it stands.
inline constexpr std::size_t largest_profile_size = 4 * 1024 * 1024;

// The whole file as a document; an absent or unreadable file gives an empty document.
// Files are opened without following a link in their last component and without waiting (a FIFO
// or a device never holds a program up); only a regular file of at most largest_profile_size
// bytes is read.
IniDocument load_profile(const std::filesystem::path& file);

// The same, but a file that exists and cannot be read (a link, a folder, a FIFO or device, a file
// over the size limit, no permission) gives the reason, which names the file. An absent file is an
// empty document.
Result<IniDocument> load_profile_checked(const std::filesystem::path& file);

// Reads a text; an absent key or an empty value gives the fallback.
std::string read_text(const std::filesystem::path& file, std::string_view section,
                      std::string_view key, std::string_view fallback = {});
std::string read_text(const IniDocument& doc, std::string_view section, std::string_view key,
                      std::string_view fallback = {});

// Reads an integer (see parse_profile_int); an absent key or an empty value gives the fallback.
int read_int(const std::filesystem::path& file, std::string_view section, std::string_view key,
             int fallback);
int read_int(const IniDocument& doc, std::string_view section, std::string_view key, int fallback);

// Writes one key, creating the file when it does not exist. An empty value is written "key=".
// Returns false when the file cannot be written or the value cannot be stored.
bool write_text(const std::filesystem::path& file, std::string_view section, std::string_view key,
                std::string_view value);

// write_text, saying why a write failed ("the file is read-only", the system's message, ...).
Result<> try_write_text(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value);

// Replaces the whole file atomically with the document's text (used for files written in one go).
// The old content is not read, so neither its size nor the size of the new text is limited.
bool write_profile(const std::filesystem::path& file, const IniDocument& doc);

} // namespace pixavo
