#include "model/save_steps.h"

namespace pixavo {
namespace {

using settings::Key;
using Runs = StepRuns;
using Check = StepCheck;
using From = WrittenFrom;
using Notice = SaveNoticeKind;

// Every option that needs no check of its own, in the order of the settings table.
std::vector<StepWrite> plain_options() {
    std::vector<StepWrite> writes;
    for (const Key& key : settings::table) {
        if (key.saved == settings::Saved::plainly) {
            writes.push_back({&key});
        }
    }
    return writes;
}

namespace s = settings;

const std::vector<SaveStep> steps = {
    // The source folder, and what needs no check beside it.
    {.check = Check::filled,
     .checked = &s::source,
     .refusal = Notice::no_source,
     .input_panel = InputPanel::paths,
     .focus = true,
     .writes = {{&s::source}}},
    {.writes = {{&s::temp_path, From::shown_or_temp},
                {&s::recurse},
                {&s::extract_all, From::unticked}}},

    // The after-conversion choice: the move folder, the delete option confirmed at every
    // save, or nothing.
    {.runs = Runs::moving,
     .check = Check::filled,
     .checked = &s::move_path,
     .refusal = Notice::no_move_path,
     .focus = true},
    {.runs = Runs::moving,
     .check = Check::ready_folder,
     .checked = &s::move_path,
     .focus = true,
     .writes = {{&s::move_path, From::ready_folder},
                {&s::reproduce_path_in_move},
                {&s::only_from_root},
                {&s::move, From::ticked},
                {&s::delete_source, From::unticked}}},
    {.runs = Runs::deleting,
     .check = Check::delete_agreed,
     .input_panel = InputPanel::after_conversion,
     .tab_first = true,
     .writes = {{&s::delete_source, From::ticked}, {&s::move, From::unticked}}},
    {.runs = Runs::doing_nothing,
     .writes = {{&s::delete_source, From::unticked}, {&s::move, From::unticked}}},

    // Scanning, which needs the move option and a delay; then the output format.
    {.runs = Runs::scanning,
     .check = Check::moving,
     .refusal = Notice::scan_without_move,
     .input_panel = InputPanel::after_conversion},
    {.runs = Runs::scanning,
     .check = Check::not_zero,
     .checked = &s::scan_delay,
     .refusal = Notice::no_scan_delay,
     .input_panel = InputPanel::behaviour,
     .focus = true,
     .writes = {{&s::scan_delay}}},
    {.writes = {{&s::scan}, {&s::image_type}}},

    // The target folder and the options of where the outputs go.
    {.check = Check::filled,
     .checked = &s::target,
     .refusal = Notice::no_target,
     .input_panel = InputPanel::paths,
     .focus = true},
    {.check = Check::ready_folder,
     .checked = &s::target,
     .input_panel = InputPanel::paths,
     .focus = true,
     .writes = {{&s::target, From::ready_folder},
                {&s::reproduce_path},
                {&s::reproduce_path_from_root},
                {&s::adjoin},
                {&s::tiff_compress}}},

    // The size, both parts or neither; the focus goes to the part that is missing.
    {.check = Check::whole_size,
     .checked = &s::size,
     .refusal = Notice::bad_size,
     .focus = true,
     .writes = {{&s::size, From::size}}},

    {.writes = plain_options()},

    // The name of the combined PDF, whatever the format; the PDF resolution, where 0 saves
    // the resolution an absent key shows.
    {.check = Check::filled,
     .checked = &s::pdf_name,
     .refusal = Notice::no_pdf_name,
     .output_panel = OutputPanel::pdf,
     .focus = true,
     .writes = {{&s::pdf_name}}},
    {.writes = {{&s::pdf_dpi, From::number_or_default}}},

    // The options added later, each at a step of its own after all the older ones: a refusal
    // of theirs never holds back an older key. A resize only shrinks; pictures turned
    // upright; camera data removed.
    {.writes = {{&s::only_shrink}, {&s::auto_orient}, {&s::strip}}},
    // The JPEG quality, empty or from 1 to 100; refused like a bad size, not changed.
    {.check = Check::within_limits,
     .checked = &s::jpeg_quality,
     .refusal = Notice::bad_jpeg_quality,
     .output_panel = OutputPanel::jpeg,
     .focus = true,
     .writes = {{&s::jpeg_quality}}},
    // PDF pages that keep their source's JPEG data.
    {.writes = {{&s::pdf_keep_jpeg}}},
    // The WebP, AVIF and HEIC options, each quality empty or from 1 to 100 and refused like the
    // JPEG quality.
    {.check = Check::within_limits,
     .checked = &s::webp_quality,
     .refusal = Notice::bad_webp_quality,
     .output_panel = OutputPanel::webp,
     .focus = true,
     .writes = {{&s::webp_quality}, {&s::webp_lossless}}},
    {.check = Check::within_limits,
     .checked = &s::avif_quality,
     .refusal = Notice::bad_avif_quality,
     .output_panel = OutputPanel::avif,
     .focus = true,
     .writes = {{&s::avif_quality}}},
    {.check = Check::within_limits,
     .checked = &s::heic_quality,
     .refusal = Notice::bad_heic_quality,
     .output_panel = OutputPanel::heic,
     .focus = true,
     .writes = {{&s::heic_quality}}},
    // The folders below the source folder repeated below the target folder, and, when the
    // sources are moved, below the move folder.
    {.writes = {{&s::reproduce_path_from_source}}},
    {.runs = Runs::moving, .writes = {{&s::only_from_source}}},
    // The AVIF and HEIC encoder speeds, each empty or from 0 to 9 and refused like the
    // qualities.
    {.check = Check::within_limits,
     .checked = &s::avif_speed,
     .refusal = Notice::bad_avif_speed,
     .output_panel = OutputPanel::avif,
     .focus = true,
     .writes = {{&s::avif_speed}}},
    {.check = Check::within_limits,
     .checked = &s::heic_speed,
     .refusal = Notice::bad_heic_speed,
     .output_panel = OutputPanel::heic,
     .focus = true,
     .writes = {{&s::heic_speed}}},
    // A scan also converts each file as soon as it arrives.
    {.writes = {{&s::convert_on_arrival}}},
    // A scan tells the desktop what each cycle converted.
    {.writes = {{&s::notify}}},
};

} // namespace

std::span<const SaveStep> save_steps() {
    return steps;
}

} // namespace pixavo
