// Textual path rules shared by every program of the suite.
//
// Paths are put together by joining texts, so a joint may double the separator; these rules
// repair that afterwards and create the folders a file path needs. They work on the UTF-8 text
// of a path; a backslash is an ordinary file-name character here.
#pragma once

#include "unique_fd.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace pixavo {

// Every run of two or more '/' becomes one '/'; nothing else changes.
std::string collapse_separators(std::string_view path);

// The normal form of a joined path. This is the one place that decides it: on this platform it is
// separator collapsing (a leading "//" is an ordinary path and nothing is ever upper-cased).
std::string normal_path_form(std::string_view path);

// True when a link owned by `owner` may be followed or taken: it belongs to this process's
// effective user or to root. A link that another user planted in a shared folder is not trusted.
bool is_trusted_link_owner(uid_t owner);

// The folder that a file path needs, once it has been made.
struct FolderCreation {
    UniqueFd folder;            // the innermost folder, open (O_PATH), when every level is there
    int error = 0;              // why it is not: an errno value
    std::string refused_link;   // the link that was not followed, when that was why
    std::string foreign_folder; // the folder of another user that was not used, when that was why

    explicit operator bool() const { return static_cast<bool>(folder); }
};

// Creates every folder named by the path up to each of its '/' characters, outermost first.
// The part after the last '/' is not created. The levels are made and entered one at a time from
// the top (from the current folder for a relative path), and a link is followed only when it
// belongs to this process's effective user or to root: a link that another user planted in a
// shared folder cannot send our files elsewhere. Nothing is reported here; a folder that could not
// be made shows up when a file is written into it, and the result says why.
FolderCreation create_parent_folders(std::string_view path);

// Creates the parent folders as above and then the folder named by the whole path.
FolderCreation create_folder_chain(std::string_view path);

// True when a folder owned by `owner` may take the only copy of a picture: it belongs to this
// process's effective user or to root, so no other user can remove what is put in it.
bool is_trusted_folder_owner(uid_t owner);

// Creates the parent folders of `path`, a path below the folder `top`, as create_parent_folders
// does; in addition `top` itself and every folder made or entered below it must belong to this
// process's effective user or to root. A folder that another user made beforehand in a shared
// place is not used: the result names it in `foreign_folder`. A `path` that does not begin with
// `top` is checked from its top.
FolderCreation create_owned_parent_folders(std::string_view top, std::string_view path);

// Why the only copy of a picture is not put into `folder`, a folder of another user, as the log
// says it: "not putting the only copy into `<folder>', a folder owned by another user".
std::string only_copy_refusal(std::string_view folder);

// A path split into its parts. There are no drives here, so `drive` is always empty.
// `folder` is everything up to and including the last '/' (empty when there is none), `base` is
// the file name up to its last dot and `extension` is the rest of the file name from that dot on
// (empty when the name has no dot).
// For "/photos/2004/img1.jpg": folder "/photos/2004/", base "img1", extension ".jpg".
struct PathParts {
    std::string drive;
    std::string folder;
    std::string base;
    std::string extension;
};

PathParts split_path(std::string_view path);

// The file name of a path: the text after its last '/'.
std::string_view file_name_of(std::string_view path);

} // namespace pixavo
