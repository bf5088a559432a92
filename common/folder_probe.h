// Whether files can be put in a folder, and making a folder ready for them.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pixavo {

// Creates a file with a unique name beginning with "H" in `folder` and removes it at once. True
// when the file could be created: the folder exists and can be written to.
bool folder_accepts_files(const std::string& folder);

// Makes the folder that the user typed as `text` ready: when it does not accept files, asks
// `may_create` (the program's question, true for yes) and stops there on no. Then the text's
// normal form (normal_path_form) is created as a folder chain and given back. Nothing when the user
// declined. A folder that cannot be made is not reported here: it shows when files are put in it.
std::optional<std::string> ready_folder(const std::string& text,
                                        const std::function<bool()>& may_create);

} // namespace pixavo
