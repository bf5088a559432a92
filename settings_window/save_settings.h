// Checking the settings window's values and writing them into the settings file.
#pragma once

#include "message_box.h"
#include "settings_values.h"
#include "window_layout.h"

#include <filesystem>
#include <string>

namespace pixavo {

// What a save needs from the window: tabs to bring into view, a field to focus, messages to show.
class SaveView {
public:
    virtual ~SaveView() = default;
    virtual void select_input_tab(int tab) = 0;
    virtual void select_output_panel(OutputPanel panel) = 0;
    virtual void focus_field(Field field) = 0;
    virtual MessageAnswer show_message(const Message& message) = 0;
};

// The messages of a save, all captioned "Pixavo_imgmill".
namespace save_message {
Message no_source();
Message no_move_path();
Message create_folder(const std::string& folder);
Message confirm_delete();
Message scan_without_move();
Message no_scan_delay();
Message no_target();
Message bad_size();
Message no_pdf_name();
Message bad_jpeg_quality();
// A settings write failed: the file and the system's reason.
Message not_written(const std::string& file, const std::string& reason);
// The settings file is not to be used (settings_files): the sentence that names it and says why.
Message refused(const std::string& refusal);
} // namespace save_message

// Checks the values step by step and writes each key into `settings_file` as soon as the check
// before it has passed; stops at the first check that fails (its message shown, the tab and
// focus it names set), so the keys of the later steps keep their old values. Asks before creating
// a missing move or target folder and before every save with the delete option. `temp_folder` is
// saved as temp_path when the field is empty. The first write that fails ends the save too, with a
// message naming the file and the reason. True when every key was written.
bool save_settings(const SettingsValues& values, const std::filesystem::path& settings_file,
                   const std::string& temp_folder, SaveView& view);

} // namespace pixavo
