// Reading and writing the keys of settings_keys.h through the profile module.
#pragma once

#include "profile.h"
#include "settings_keys.h"

#include <string>

namespace pixavo::settings {

// With the converter's defaults.
inline std::string read(const IniDocument& doc, const TextKey& key) {
    return read_text(doc, key.section, key.name, key.converter_default);
}
inline int read(const IniDocument& doc, const IntKey& key) {
    return read_int(doc, key.section, key.name, key.converter_default);
}

// With the settings window's defaults.
inline std::string read_for_window(const IniDocument& doc, const TextKey& key) {
    return read_text(doc, key.section, key.name, key.window_default);
}
inline int read_for_window(const IniDocument& doc, const IntKey& key) {
    return read_int(doc, key.section, key.name, key.window_default);
}

inline bool write(const std::filesystem::path& file, const TextKey& key, std::string_view value) {
    return write_text(file, key.section, key.name, value);
}
inline bool write(const std::filesystem::path& file, const IntKey& key, int value) {
    return write_text(file, key.section, key.name, std::to_string(value));
}

} // namespace pixavo::settings
