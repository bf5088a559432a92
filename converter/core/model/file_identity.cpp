/*
 * Takes stamps of files with statx and compares them, to tell whether a file remembered earlier is
 * still the same one with the same content. Each stamp is filled by stamp_from and each comparison
 * ends in FileStamp::matches. WrittenFiles finds outputs and moved copies by device and inode, the
 * rest by path or name. Its queries judge sources by the stamp the caller passes in, and go to the
 * disk only for the outputs made from them, whereas forget_gone looks at every remembered file
 * again.
 */
#include "model/file_identity.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace pixavo {

namespace {

// Two times of which either may be one a stamp does not hold.
bool same_time(std::int64_t s, long ns, std::int64_t other_s, long other_ns) {
    // Both parts must be 0 to count as unknown: (0, 0) against (100, 5) passes, (100, 5) against
    // (100, 6) does not. So a stamp lacking a time can match two stamps that do not match each
    // other.
    const bool unknown = (s == 0 && ns == 0) || (other_s == 0 && other_ns == 0);
    return unknown || (s == other_s && ns == other_ns);
}

std::optional<FileStamp> stamp_from(int folder, const char* name, int flags) {
    struct statx info {};
    // Every failure gives no stamp, a refused permission as much as a missing file, so callers
    // treat both as gone.
    if (::statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return std::nullopt;
    }
    FileStamp stamp;
    // statx hands out the device in two halves; joined, they compare equal to the st_dev of stat.
    stamp.file = {static_cast<dev_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
                  static_cast<ino_t>(info.stx_ino)};
    stamp.size = static_cast<off_t>(info.stx_size);
    stamp.modified_s = info.stx_mtime.tv_sec;
    stamp.modified_ns = static_cast<long>(info.stx_mtime.tv_nsec);
    stamp.changed_s = info.stx_ctime.tv_sec;
    stamp.changed_ns = static_cast<long>(info.stx_ctime.tv_nsec);
    // Not every file system keeps a birth time. Left at 0, it is skipped by same_time.
    if ((info.stx_mask & STATX_BTIME) != 0) {
        stamp.born_s = info.stx_btime.tv_sec;
        stamp.born_ns = static_cast<long>(info.stx_btime.tv_nsec);
    }
    return stamp;
}

// True while what `path` names (through a link of its own) is the file of `stamp`, unchanged.
bool still_at(const std::string& path, const FileStamp& stamp) {
    // Follows a link, unlike WrittenFile::still_there, because a source may be listed through one;
    // a link turned to another file fails on the identity.
    const auto now = stamp_at(AT_FDCWD, path.c_str(), true);
    return now && stamp.matches(*now);
}

// True when `now` is the file of a remembered one, unchanged.
bool holds(const std::map<FileIdentity, WrittenFile>& files, const FileStamp& now) {
    // Finding the inode is not enough, as it may have been handed to a new file; the stamp
    // decides.
    const auto found = files.find(now.file);
    return found != files.end() && found->second.stamp.matches(now);
}

} // namespace

bool FileStamp::matches(const FileStamp& now) const {
    // The modification time is compared strictly, even when 0.
    return file == now.file && size == now.size && modified_s == now.modified_s &&
           modified_ns == now.modified_ns &&
           same_time(changed_s, changed_ns, now.changed_s, now.changed_ns) &&
           same_time(born_s, born_ns, now.born_s, now.born_ns);
}

FileStamp FileStamp::without_change_time() const {
    FileStamp stamp = *this;
    // Zero in both parts makes same_time pass over the change time, which a chmod moves while size
    // and modification time stay.
    stamp.changed_s = 0;
    stamp.changed_ns = 0;
    return stamp;
}

std::optional<FileStamp> stamp_at(int folder, const char* name, bool follow) {
    return stamp_from(folder, name, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

std::optional<FileStamp> stamp_of(const std::string& path) {
    return stamp_at(AT_FDCWD, path.c_str(), false);
}

std::optional<FileStamp> stamp_of_open(int fd) {
    // With AT_EMPTY_PATH the empty name means the descriptor itself, so the answer holds even
    // after the file was renamed or removed.
    return stamp_from(fd, "", AT_EMPTY_PATH);
}

std::optional<FileStamp> stamp_of_listed(const std::string& path,
                                         const std::optional<FileIdentity>& listed) {
    auto now = stamp_at(AT_FDCWD, path.c_str(), true);
    if (now && listed && now->file != *listed) {
        return std::nullopt; // not the file listed any more
    }
    return now;
}

bool WrittenFile::still_there() const {
    // A link put in the file's place is looked at itself, and its own inode does not match.
    const auto now = stamp_of(path);
    return now && stamp.matches(*now);
}

bool MadeDocument::placed_still_there() const {
    return std::all_of(documents.begin(), documents.end(),
                       [](const WrittenFile& placed) { return placed.still_there(); });
}

void WrittenFiles::add_output(const std::string& path, const FileStamp& stamp) {
    // Assigning matters when an inode number is used again: a plain insert would keep the stale
    // path and stamp.
    outputs.insert_or_assign(stamp.file, WrittenFile{path, stamp});
}

void WrittenFiles::add_moved(const std::string& path, const FileStamp& stamp) {
    moved.insert_or_assign(stamp.file, WrittenFile{path, stamp});
}

void WrittenFiles::add_converted(const std::string& path, const FileStamp& source,
                                 const std::string& settings, const FileIdentity& output) {
    // Only the output's identity is kept here, so the output must also be in outputs through
    // add_output, or converted_unchanged stays false.
    sources.insert_or_assign(path, ConvertedSource{source, settings, output});
}

void WrittenFiles::add_unreadable(const std::string& path, const FileStamp& source) {
    unreadable.insert_or_assign(path, source);
}

bool WrittenFiles::wrote(const FileStamp& now) const {
    return holds(outputs, now) || holds(moved, now);
}

bool WrittenFiles::moved_copy(const FileStamp& now) const {
    return holds(moved, now);
}

bool WrittenFiles::converted_unchanged(const std::string& path, const FileStamp& now,
                                       const std::string& settings) const {
    const auto found = sources.find(path);
    // The comparisons in memory come first; the disk is read only when they all pass.
    if (found == sources.end() || found->second.settings != settings ||
        !found->second.source.matches(now)) {
        return false;
    }
    const auto output = outputs.find(found->second.output);
    return output != outputs.end() && output->second.still_there();
}

bool WrittenFiles::unreadable_unchanged(const std::string& path, const FileStamp& now) const {
    const auto found = unreadable.find(path);
    return found != unreadable.end() && found->second.matches(now);
}

bool WrittenFiles::document_unchanged(const std::string& document,
                                      const std::vector<std::string>& files,
                                      const std::vector<std::optional<FileStamp>>& now,
                                      const std::string& settings) const {
    const auto found = documents.find(document);
    // The lists are compared in order, so the same pages in another order make another document.
    // The size check keeps now[index] below in range.
    if (found == documents.end() || found->second.settings != settings ||
        found->second.files != files || now.size() != files.size()) {
        return false;
    }
    const MadeDocument& made = found->second;
    for (std::size_t index = 0; index < files.size(); ++index) {
        // A file without a stamp on either side counts as changed. The stamps are read by the
        // files' positions, so a MadeDocument needs one for each file.
        if (!made.stamps[index] || !now[index] || !made.stamps[index]->matches(*now[index])) {
            return false;
        }
    }
    return made.placed_still_there();
}

void WrittenFiles::forget_gone() {
    // Outputs go first, because the sources below are kept only while their output is still in
    // this map.
    std::erase_if(outputs, [](const auto& entry) { return !entry.second.still_there(); });
    std::erase_if(moved, [](const auto& entry) { return !entry.second.still_there(); });
    std::erase_if(sources, [this](const auto& entry) {
        return !outputs.contains(entry.second.output) ||
               !still_at(entry.first, entry.second.source);
    });
    std::erase_if(unreadable,
                  [](const auto& entry) { return !still_at(entry.first, entry.second); });
    std::erase_if(documents, [](const auto& entry) {
        const MadeDocument& made = entry.second;
        if (!made.placed_still_there()) {
            return true;
        }
        for (std::size_t index = 0; index < made.files.size(); ++index) {
            // One changed or missing page is enough to drop the whole document.
            if (!made.stamps[index] || !still_at(made.files[index], *made.stamps[index])) {
                return true;
            }
        }
        return false;
    });
}

} // namespace pixavo
