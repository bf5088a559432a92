// A source picture held open from its reading to its move or delete.
//
// A source is opened once through its folder, without following a link on its last part (unless
// the link belongs to this process's user or to root), and only a regular file is taken. What it
// was at that moment (device, inode, size, modification and change time) is its state; everything
// after refers to that open file and that state. It is read with plain reads, never mapped, so a
// file cut short meanwhile cannot end the process. It is moved or deleted only while its name
// still leads to the same file in the same state.
#pragma once

#include "placing/file_placement.h"
#include "result.h"
#include "unique_fd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

// The image library's settings, as its headers declare them.
typedef struct _ImageInfo ImageInfo;

namespace pixavo {

struct JpegRead;

// What a source file was when it was opened.
struct SourceState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_s = 0;
    long modified_ns = 0;
    std::int64_t changed_s = 0;
    long changed_ns = 0;
    nlink_t links = 0;

    static SourceState of(const struct stat& info);
    FileIdentity file() const { return {device, inode}; }
    // The state as a stamp (file_identity.h), without a birth time.
    FileStamp stamp() const {
        return {file(), size, modified_s, modified_ns, changed_s, changed_ns, 0, 0};
    }
    // True when a file in this state holds what it held in `earlier`: the same file, size and
    // times. A change time that moved only because a link to the file was made or removed (the
    // link count changed too) is no change of its content.
    bool unchanged_since(const SourceState& earlier) const;
    friend bool operator==(const SourceState&, const SourceState&) = default;
};

struct SourceOpening;

class OpenSource {
public:
    // Opens the source `path`. With `listed`, the file must be the one a walk listed under that
    // name (a name or a folder changed since leads elsewhere); with `expected`, it must also still
    // be in that state. On failure `message` says why in the library's style ("unable to open
    // image `path': reason") and `changed` tells a file that is there but no longer the one meant.
    static SourceOpening open(const std::string& path,
                              const std::optional<FileIdentity>& listed = std::nullopt,
                              const std::optional<SourceState>& expected = std::nullopt);

    OpenSource(OpenSource&&) noexcept = default;
    OpenSource& operator=(OpenSource&&) noexcept = default;

    const std::string& path() const { return path_; }
    int fd() const { return file_.get(); }
    const SourceState& state() const { return state_; }

    // The whole content as the file holds it now, read through the open descriptor; the error
    // number when it cannot be read.
    Result<std::string> read() const;

    // True while the open file is unchanged since it was opened.
    bool unchanged() const;

    // True while the source's name still leads to the open file, unchanged.
    bool still_named() const;

    // Whether remove() may remove the source's name as far as its folder, its file system and its
    // marks tell: done when it may, else the system's error number a removal would fail with.
    Result<> removable() const;

    // Removes the source's name, but only while it still leads to the open file unchanged.
    // Done when removed; else the error number: ESTALE when the name no longer leads to it, else
    // the system's.
    Result<> remove() const;

private:
    OpenSource() = default;

    UniqueFd folder_;
    UniqueFd file_;
    std::string path_;
    std::string name_;
    SourceState state_;
    FileIdentity entry_; // the folder entry itself (a link, when the source is one)
};

// Reads the source's content through its descriptor and decodes it as a JPEG, with the file's
// times; a content that cannot be read gives the library's style of message.
JpegRead read_source(ImageInfo* info, const OpenSource& source);

struct SourceOpening {
    std::optional<OpenSource> source;
    std::string message;
    bool changed = false;
};

} // namespace pixavo
