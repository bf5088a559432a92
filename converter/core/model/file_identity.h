// Which file a path names, and the files a converter wrote, told by identity rather than by name,
// so that a rename or a link does not change which file is meant.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pixavo {

// Which file a path names: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// A file as it was when looked at: which file, its size and times. The file system hands the
// inode number of a removed file to a later one; that later file has another birth time (where the
// file system keeps one) and other times, so a stamp is not taken for it. A time of 0 is one the
// stamp does not hold, and is not compared.
struct FileStamp {
    FileIdentity file;
    off_t size = 0;
    std::int64_t modified_s = 0;
    long modified_ns = 0;
    std::int64_t changed_s = 0;
    long changed_ns = 0;
    std::int64_t born_s = 0;
    long born_ns = 0;

    // True when `now` is the file of this stamp with the content it had: the same file, size and
    // modification time, and the same change and birth times where both stamps hold them.
    bool matches(const FileStamp& now) const;
    // The same stamp without its change time: a file whose mode or links change is still the
    // same file with the same content.
    FileStamp without_change_time() const;
};

// The stamp of what `name` in the open folder `folder` (or AT_FDCWD) is; `follow` leads through a
// link on its last part. None when nothing can be looked at there.
std::optional<FileStamp> stamp_at(int folder, const char* name, bool follow);
// The stamp of what `path` names, a link on its last part not followed.
std::optional<FileStamp> stamp_of(const std::string& path);
// The stamp of an open file.
std::optional<FileStamp> stamp_of_open(int fd);
// The stamp of what `path` leads to (through a link of its own on its last part) while it is
// still the file `listed`, when one is given; none otherwise.
std::optional<FileStamp> stamp_of_listed(const std::string& path,
                                         const std::optional<FileIdentity>& listed);

// A file a converter wrote: where it placed it, and the file as it was then.
struct WrittenFile {
    std::string path;
    FileStamp stamp;

    // True while `path` still names that file, unchanged.
    bool still_there() const;
};

// A source a scanning converter converted: the source as it was read, the settings it was
// converted with (output_settings_text, job_settings.h) and the output it made.
struct ConvertedSource {
    FileStamp source;
    std::string settings;
    FileIdentity output;
};

// A combined document a scanning converter made: its files in page order as they were when the
// document was made (none for a file that could not be looked at), the settings, and the
// documents placed (more than one when a format's page limit split it).
struct MadeDocument {
    std::vector<std::string> files;
    std::vector<std::optional<FileStamp>> stamps;
    std::string settings;
    std::vector<WrittenFile> documents;

    // True while every document placed is still there unchanged.
    bool placed_still_there() const;
};

// What a converter wrote, for as long as it is there: its outputs and the copies its moves made
// (which later walks never take for sources), the sources it converted (which later scan cycles
// do not convert again while they, their settings and their outputs are unchanged), the sources
// it could not read (which later cycles pass over while they are unchanged), and the combined
// documents it made (likewise). forget_gone keeps it as large as what is still there.
struct WrittenFiles {
    std::map<FileIdentity, WrittenFile> outputs;
    std::map<FileIdentity, WrittenFile> moved;
    std::map<std::string, ConvertedSource> sources; // by the path a walk listed the source under
    std::map<std::string, FileStamp> unreadable;    // likewise, as each was when it was read
    std::map<std::string, MadeDocument> documents;  // by the document's name before a free one

    // Files written at `path` as `stamp` says; a file written at an identity remembered before
    // takes its place.
    void add_output(const std::string& path, const FileStamp& stamp);
    void add_moved(const std::string& path, const FileStamp& stamp);
    // The source `path`, read as `source`, converted into the output `output` with `settings`.
    void add_converted(const std::string& path, const FileStamp& source,
                       const std::string& settings, const FileIdentity& output);
    // The source `path`, read as `source`, held no picture that could be read.
    void add_unreadable(const std::string& path, const FileStamp& source);

    // True when the file `now` is an output or moved copy remembered, unchanged.
    bool wrote(const FileStamp& now) const;
    // True when the file `now` is a moved copy remembered, unchanged.
    bool moved_copy(const FileStamp& now) const;

    // True when the source `path`, whose file is `now`, was converted with `settings` in the
    // state it is in now, and its output is still there unchanged.
    bool converted_unchanged(const std::string& path, const FileStamp& now,
                             const std::string& settings) const;
    // True when the source `path`, whose file is `now`, could not be read in the state it is in
    // now.
    bool unreadable_unchanged(const std::string& path, const FileStamp& now) const;
    // True when the document planned at `document` was made with `settings` of exactly `files`,
    // whose files are `now`, and every document placed is still there unchanged.
    bool document_unchanged(const std::string& document, const std::vector<std::string>& files,
                            const std::vector<std::optional<FileStamp>>& now,
                            const std::string& settings) const;

    // Forgets every written file whose path no longer names it unchanged (replaced, removed,
    // rewritten), every source whose file or output is gone or changed, every unreadable source
    // that is gone or changed, and every document whose files are gone.
    void forget_gone();
};

} // namespace pixavo
