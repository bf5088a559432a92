// The steps of a save, in their order: for each, when it runs, its check, what a refusal says and
// brings into view, and the keys it writes once the check has passed.
#pragma once

#include "model/save_settings.h"
#include "settings_table.h"

#include <optional>
#include <span>
#include <vector>

namespace pixavo {

// When a step runs: at every save, or only with one after-conversion choice or while scanning.
enum class StepRuns { always, moving, deleting, doing_nothing, scanning };

// What a step checks before it writes; `checked` names the key whose field it reads.
enum class StepCheck {
    none,
    filled,        // the field is not empty
    ready_folder,  // the folder accepts files, or the user has it created (a question)
    delete_agreed, // the user confirms the delete option (a question)
    moving,        // the move option is chosen
    not_zero,      // the field's number is not 0 (empty and other text read as 0)
    whole_size,    // width and height both given, or neither
    within_limits, // an optional number: empty, or within its key's limits
};

// Where the value a step writes for a key comes from.
enum class WrittenFrom {
    shown,             // the key's value as the window holds it, written as its kind is
    shown_or_temp,     // the field's text, or the temporary folder when it is empty
    ticked,            // "1"
    unticked,          // "0"
    ready_folder,      // the folder the step's check made ready, in its normal form
    size,              // "<width>x<height>", or empty when neither is given
    number_or_default, // the field's number, or the window's default for the key when it is 0
};

struct StepWrite {
    const settings::Key* key;
    WrittenFrom from = WrittenFrom::shown;
};

struct SaveStep {
    StepRuns runs = StepRuns::always;
    StepCheck check = StepCheck::none;
    const settings::Key* checked = nullptr;
    // Given when the check fails; none for a question, whose answer said enough.
    std::optional<SaveNoticeKind> refusal = std::nullopt;
    // Brought forward when the check fails (before the check, with `tab_first`).
    std::optional<InputPanel> input_panel = std::nullopt;
    std::optional<OutputPanel> output_panel = std::nullopt;
    bool tab_first = false;
    // Whether a refusal puts the focus in the checked key's field.
    bool focus = false;
    std::vector<StepWrite> writes = {};
};

// The steps in the order a save runs them.
std::span<const SaveStep> save_steps();

} // namespace pixavo
