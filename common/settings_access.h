// Reading the keys of the settings table through the profile module, with the defaults of the
// converter or of the settings window.
#pragma once

#include "profile.h"
#include "settings_table.h"

#include <string>

namespace pixavo::settings {

// Numbers, flags and lists, with the converter's default.
inline int read(const IniDocument& doc, const Key& key) {
    return read_int(doc, key.section, key.name, key.converter.number);
}
// Texts, folders and sizes: an absent key reads as the empty text.
inline std::string read_string(const IniDocument& doc, const Key& key) {
    return read_text(doc, key.section, key.name);
}

// Numbers, flags and lists, with the settings window's default.
inline int read_for_window(const IniDocument& doc, const Key& key) {
    return read_int(doc, key.section, key.name, key.window.number);
}

} // namespace pixavo::settings
