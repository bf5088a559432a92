// Checking the settings window's values and writing them into the settings file, step by step
// from one table of the steps.
#pragma once

#include "model/settings_values.h"
#include "model/window_tabs.h"
#include "settings_table.h"

#include <filesystem>
#include <string>

namespace pixavo {

// What a save tells the user; the window gives each its message box.
enum class SaveNoticeKind {
    no_source,
    no_move_path,
    create_folder,  // a question: the folder does not accept files, create it?
    confirm_delete, // a question: delete the sources after conversion?
    scan_without_move,
    no_scan_delay,
    no_target,
    bad_size,
    no_pdf_name,
    bad_jpeg_quality,
    bad_webp_quality,
    bad_avif_quality,
    bad_heic_quality,
    bad_avif_speed,
    bad_heic_speed,
    not_written, // a settings write failed
};

struct SaveNotice {
    SaveNoticeKind kind;
    std::string folder = {}; // create_folder: the folder as typed
    std::string file = {};   // not_written: the settings file
    std::string reason = {}; // not_written: the system's reason
};

// Which of a key's edit fields a refused save puts the focus in: the size has two.
enum class FieldPart { only, width, height };

// What a save needs from the window: tabs to bring into view, a key's field to focus, notices to
// give. The tabs that a refusal names come forward before the field is focused.
class SaveView {
public:
    virtual ~SaveView() = default;
    virtual void select_input_panel(InputPanel panel) = 0;
    virtual void select_output_panel(OutputPanel panel) = 0;
    virtual void focus_field(const settings::Key& key, FieldPart part) = 0;
    // Gives the notice; true when the user answered a question with yes or OK.
    virtual bool tell(const SaveNotice& notice) = 0;
};

// Runs the save steps (save_steps.h) in their order and writes each key into `settings_file` as
// soon as the check of its step has passed; stops at the first check that fails (its notice
// given, the tab and focus it names set), so the keys of the later steps keep their old values.
// Asks before creating a missing move or target folder and before every save with the delete
// option. `temp_folder` is saved as temp_path when the field is empty. The first write that fails
// ends the save too, with a notice naming the file and the reason. True when every key was
// written.
bool save_settings(const SettingsValues& values, const std::filesystem::path& settings_file,
                   const std::string& temp_folder, SaveView& view);

} // namespace pixavo
