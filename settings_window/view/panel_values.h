// Moving values between the settings window's controls and SettingsValues: the controls the
// panels name for their keys, the after-conversion choice and the two size fields.
#pragma once

#include "model/settings_values.h"
#include "view/input_panels.h"
#include "view/output_panels.h"

namespace pixavo {

// Shows loaded values: fills every control and disables the controls that the loaded choices
// switch off (the move folder and its boxes without the move option, "Reproduce only from source
// root" without its parent box, the scan delay without scanning, the TIFF compression list
// without compression). Meant for freshly built panels.
void show_values(const SettingsValues& values, InputPanels& input, OutputPanels& output);

// The controls of a key; nullptr for a key that no panel shows.
const KeyControl* control_of(const settings::Key& key, const InputPanels& input,
                             const OutputPanels& output);

// The values the controls hold now; `tooltips` is the menu's tooltip choice.
SettingsValues read_values(const InputPanels& input, const OutputPanels& output, bool tooltips);

} // namespace pixavo
