// Whether a settings file may be used by the running user.
//
// The settings say which folders are read, where the pictures go and whether the sources are
// deleted, so the file must say what this user (or root) wrote there and nobody else. A file is
// trusted when it belongs to the running user or to root and nobody else may write it, and when
// nobody else can put another file in its place: every folder from the file's own up to / (links
// resolved) belongs to the running user or to root and is writable by nobody else, unless it is
// sticky (like /tmp), where others may add entries but not rename or remove this user's. The
// parents count as well as the file's own folder: who may write a parent may rename the file's
// folder away and put one of their own in its place.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace pixavo {

// Why `file` is not to be used as the settings of user `user`, as a sentence naming the file and
// the reason; empty when it may be used. A missing file is judged by its folders alone, since the
// programs would make it there. A link, or a file that cannot be looked at, is left to the reading,
// which refuses it with its own reason.
std::string settings_file_refusal(const std::filesystem::path& file, uid_t user = ::geteuid());

} // namespace pixavo
