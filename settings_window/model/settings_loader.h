// The values the settings window opens with, read from the settings file.
#pragma once

#include "model/settings_values.h"
#include "profile.h"

#include <string>

namespace pixavo {

// Reads every setting the window shows, with the window's defaults for absent keys (an absent
// file reads as an empty one). Flags count as set when not 0; numbers for edit fields are shown
// unsigned; an index outside its list means no selection; "size" is cut at its first lower-case
// 'x'. `temp_folder` is what the temporary folder field shows when no temp_path is saved.
SettingsValues load_window_settings(const IniDocument& settings, const std::string& temp_folder);

} // namespace pixavo
