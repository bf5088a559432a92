// Which file names count as JPEG files. The suite has two rules, side by side here, each as its
// program was designed: the converter takes a narrow set of extensions, while the settings
// window's file picker lists every extension that merely begins like a JPEG one.
#pragma once

#include <string_view>

namespace pixavo {

// The files the converter takes as sources: the extension (from the last dot of the name on) is
// ".jpg", ".jpeg" or ".jpe" in any case. "a.JPG", "a.Jpeg", "a.jpe", ".jpg"; not "a.jpgx",
// "a.jpg.bak", "a.jfif" or a name without a dot.
bool is_jpeg_name(std::string_view name);

// The files the file picker lists: the extension (from the last dot of the name on) begins with
// ".jpg" or ".jpeg" in any case. "a.JPG", "a.Jpeg", "a.jpgx"; not "a.jpe", "a.jpg.bak" or a name
// without a dot.
bool is_listed_jpeg_name(std::string_view name);

} // namespace pixavo
