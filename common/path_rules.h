// Textual path rules shared by every program of the suite.
//
// Paths are put together by joining texts, so a joint may double the separator; these rules
// repair that afterwards and create the folders a file path needs. They work on the UTF-8 text
// of a path; a backslash is an ordinary file-name character here.
#pragma once

#include <string>
#include <string_view>

namespace pixavo {

// Every run of two or more '/' becomes one '/'; nothing else changes.
std::string collapse_separators(std::string_view path);

// The normal form of a joined path. This is the one place that decides it: on this platform it is
// separator collapsing (a leading "//" is an ordinary path and nothing is ever upper-cased).
std::string normal_path_form(std::string_view path);

// Creates every folder named by the path up to each of its '/' characters, outermost first.
// The part after the last '/' is not created. Failures are ignored: a folder that could not be
// made shows up later when a file is written into it.
void create_parent_folders(std::string_view path);

// Creates the parent folders as above and then the folder named by the whole path.
void create_folder_chain(std::string_view path);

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
