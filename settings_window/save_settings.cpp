/*
 * Validates the window's values in a fixed order and writes them key by key into the settings
 * file, talking to the user through SaveView. A KeyWriter carries the first write error through
 * the whole save, and written() turns it into a message at the end of each group of writes. Checks
 * and writes alternate, so a save that stops halfway leaves its earlier keys changed; nothing is
 * rolled back. Moving a step therefore changes both which message comes first and which keys an
 * unfinished save has stored.
 */
#include "save_settings.h"

#include "folder_probe.h"
#include "number_text.h"
#include "profile.h"
#include "settings_keys.h"

#include <QString>

#include <optional>

namespace pixavo {

namespace save_message {
namespace {

// The name given last identifies the message apart from its text. Buttons default to a single OK,
// so only the questions pass their own set.
Message message(const QString& text, MessageIcon icon, const QString& name,
                MessageButtons buttons = MessageButtons::ok) {
    return {QStringLiteral("Pixavo_imgmill"), text, icon, buttons, name};
}

} // namespace

Message no_source() {
    return message("Please choose a source folder", MessageIcon::warning, "noSourceMessage");
}
Message no_move_path() {
    return message("Please choose a 'move to' folder", MessageIcon::warning, "noMovePathMessage");
}
Message create_folder(const std::string& folder) {
    return message(QString::fromStdString(folder) +
                       " does not exists.\n\nDo you want to create it?",
                   MessageIcon::question, "createFolderQuestion", MessageButtons::yes_no);
}
Message confirm_delete() {
    return message("You chose to delete the JPEG sources files after conversion.\n\n"
                   "Please confirm your choice.",
                   MessageIcon::error, "confirmDeleteQuestion", MessageButtons::ok_cancel);
}
Message scan_without_move() {
    return message("You chose to scan regularly a folder.\n"
                   "But you did not check the 'move to' option.\n\n"
                   "That means that the same files will be converted each time the scan will "
                   "awake.",
                   MessageIcon::warning, "scanWithoutMoveMessage");
}
Message no_scan_delay() {
    return message("Please choose a delay for the scan", MessageIcon::warning,
                   "noScanDelayMessage");
}
Message no_target() {
    return message("Please choose a target folder", MessageIcon::warning, "noTargetMessage");
}
Message bad_size() {
    return message("Please enter a correct size", MessageIcon::warning, "badSizeMessage");
}
Message no_pdf_name() {
    return message("Please enter the name of the PDF file", MessageIcon::error, "noPdfNameMessage");
}
Message not_written(const std::string& file, const std::string& reason) {
    // Both texts go into one arg call, which fills the places in a single pass. With two chained
    // calls a "%2" inside the file name would be taken for the second place.
    return message(QString("The settings could not be saved in %1:\n%2")
                       .arg(QString::fromStdString(file), QString::fromStdString(reason)),
                   MessageIcon::error, "notWrittenMessage");
}

} // namespace save_message

namespace {

// Writes the keys of one save into one file. The first write that fails is kept, and every later
// put does nothing, so the save can stop there before it asks or writes anything more.
class KeyWriter {
public:
    // Only a reference to the path is kept, so the path must outlive the writer.
    explicit KeyWriter(const std::filesystem::path& file) : file(file) {}

    // The overloads choose the stored form by type: a bool becomes "1" or "0", while an int is
    // written as its decimal number. Changing a value's type from bool to int therefore changes
    // which overload writes it.
    void put(const settings::TextKey& key, const std::string& value) {
        write(key.section, key.name, value);
    }
    // A check box: "1" when ticked, else "0".
    void put(const settings::IntKey& key, bool ticked) {
        write(key.section, key.name, ticked ? "1" : "0");
    }
    void put(const settings::IntKey& key, int value) {
        write(key.section, key.name, std::to_string(value));
    }
    // A field's number, in signed decimal.
    void put_number(const settings::IntKey& key, std::uint32_t value) {
        write(key.section, key.name, stored_number(value));
    }

    // Why the first failed write failed; empty while every write was done.
    const std::string& failure() const { return why; }

private:
    void write(std::string_view section, std::string_view key, std::string_view value) {
        // The error text itself is the stop mark, so a failing status has to carry a non-empty
        // error for later writes to be skipped.
        if (!why.empty()) {
            return;
        }
        if (const WriteStatus status = try_write_text(file, section, key, value); !status) {
            why = status.error;
        }
    }

    const std::filesystem::path& file;
    std::string why;
};

// The folder of a path field, ready for files (ready_folder) after the save's question when it
// is missing. The collapsed text, or none when the user declined.
std::optional<std::string> ready_field_folder(const std::string& text, SaveView& view) {
    // The question is passed as a callback, so ready_folder decides whether it is needed. Only an
    // explicit yes agrees; closing the box or any other answer counts as a refusal.
    return ready_folder(text, [&] {
        return view.show_message(save_message::create_folder(text)) == MessageAnswer::yes;
    });
}

// The answer is dropped because these messages only inform. The constant false lets written() use
// the call as its result.
bool fail(SaveView& view, const Message& message) {
    view.show_message(message);
    return false;
}

// True while every write of the save was done; else says which file could not be written and why.
bool written(const KeyWriter& w, const std::filesystem::path& settings_file, SaveView& view) {
    // The message appears only after a failure, and again at each further call, so callers return
    // as soon as this is false.
    return w.failure().empty() ||
           fail(view, save_message::not_written(settings_file.string(), w.failure()));
}

} // namespace

// Returns false at the first failed check, declined question or failed write. The message is shown
// before the tab and the focus change, so the user lands on the field once the box is closed.
bool save_settings(const SettingsValues& v, const std::filesystem::path& settings_file,
                   const std::string& temp_folder, SaveView& view) {
    KeyWriter w(settings_file);

    // Step 1: the source folder.
    if (v.source.empty()) {
        fail(view, save_message::no_source());
        view.select_input_tab(input_tab::paths);
        view.focus_field(Field::source);
        return false;
    }
    // Stored at once, before the later checks, so a new source folder is kept even when the save
    // stops further down.
    w.put(settings::source, v.source);
    // Steps 2 to 4.
    w.put(settings::temp_path, v.temp_path.empty() ? temp_folder : v.temp_path);
    w.put(settings::recurse, v.recurse);
    // No value from the window feeds this key; each save that gets here sets it to 0.
    w.put(settings::extract_all, false);
    // Write errors are reported before the next step, so the user is not asked about folders or
    // deletion in a save that has already failed.
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Steps 5 to 7: the move option.
    const bool moving = v.after == AfterConversion::move;
    if (moving) {
        if (v.move_path.empty()) {
            fail(view, save_message::no_move_path());
            view.focus_field(Field::move_path);
            return false;
        }
        // The text that ready_folder returns is what gets stored, not the text as typed. An empty
        // result means the user declined, and the focus goes back to the field.
        const auto folder = ready_field_folder(v.move_path, view);
        if (!folder) {
            view.focus_field(Field::move_path);
            return false;
        }
        w.put(settings::move_path, *folder);
        w.put(settings::reproduce_path_in_move, v.reproduce_path_in_move);
        w.put(settings::only_from_root, v.only_from_root);
        // The two keys are written as a pair so that one option replaces the other. The loader
        // tests move first, so move wins if both are ever on.
        w.put(settings::move, true);
        w.put(settings::delete_source, false);
    }
    // Step 8: the delete option, confirmed at every save.
    if (v.after == AfterConversion::delete_source) {
        view.select_input_tab(input_tab::after_conversion);
        // Any answer but OK ends the save here. Both option keys then keep their old values, while
        // the source, temp folder and recurse keys are already stored.
        if (view.show_message(save_message::confirm_delete()) != MessageAnswer::ok) {
            return false;
        }
        w.put(settings::delete_source, true);
        w.put(settings::move, false);
    }
    // Step 9: nothing after conversion.
    if (v.after == AfterConversion::nothing) {
        w.put(settings::delete_source, false);
        w.put(settings::move, false);
    }
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Steps 10 to 12: scanning.
    if (v.scan) {
        // Scanning is refused without the move option, so this message ends the save although it
        // reads like a warning. The choice made in steps 8 and 9 has been written by then.
        if (!moving) {
            fail(view, save_message::scan_without_move());
            view.select_input_tab(input_tab::after_conversion);
            return false;
        }
        const std::uint32_t delay = field_number(v.scan_delay);
        // A delay of 0 counts as no delay given.
        if (delay == 0) {
            fail(view, save_message::no_scan_delay());
            view.select_input_tab(input_tab::behaviour);
            view.focus_field(Field::scan_delay);
            return false;
        }
        w.put_number(settings::scan_delay, delay);
    }
    // Written after the delay, so scanning is not switched on in the file until a usable delay has
    // been put there. Without scanning, the stored delay is left as it was.
    w.put(settings::scan, v.scan);

    // Step 13: the output format.
    w.put(settings::image_type, v.image_type >= 0 ? v.image_type : -1);
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Steps 14 to 16: the target folder.
    if (v.target.empty()) {
        fail(view, save_message::no_target());
        view.select_input_tab(input_tab::paths);
        view.focus_field(Field::target);
        return false;
    }
    const auto target = ready_field_folder(v.target, view);
    if (!target) {
        view.select_input_tab(input_tab::paths);
        view.focus_field(Field::target);
        return false;
    }
    w.put(settings::target, *target);
    w.put(settings::reproduce_path, v.reproduce_path);
    w.put(settings::reproduce_path_from_root, v.reproduce_path_from_root);
    w.put(settings::adjoin, v.adjoin);
    // One key holds both the tick and the list index: 0 is off, otherwise the index plus one.
    // Entry 2 is stored as 3, and the loader takes the one off again. A ticked box with no entry
    // selected (-1) also gives 0.
    w.put(settings::tiff_compress, v.tiff_compress_on ? v.tiff_compression + 1 : 0);
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Step 17: the size, both parts or neither.
    const std::uint32_t width = field_number(v.width);
    const std::uint32_t height = field_number(v.height);
    // True when exactly one part is 0. With 800 and 0 the focus goes to the height, the part that
    // is missing.
    if ((width == 0) != (height == 0)) {
        fail(view, save_message::bad_size());
        view.focus_field(width != 0 ? Field::height : Field::width);
        return false;
    }
    // Past the check above both parts are zero or both are not, so testing the width is enough.
    // 800 and 600 become "800x600"; two zeros become an empty text, meaning no size.
    w.put(settings::size,
          width != 0 ? stored_number(width) + "x" + stored_number(height) : std::string());
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Step 18: every option without a check.
    w.put(settings::keep_proportions, v.keep_proportions);
    w.put(settings::tooltips, v.tooltips);
    // Zero is accepted for the two TIFF resolutions and the PNG quality, unlike the scan delay
    // above and the PDF resolution below.
    w.put_number(settings::tiff_dpi_v, field_number(v.tiff_dpi_v));
    w.put_number(settings::tiff_dpi_h, field_number(v.tiff_dpi_h));
    w.put(settings::tiff_black, v.tiff_black);
    w.put_number(settings::png_quality, field_number(v.png_quality));
    w.put(settings::png_progressive, v.png_progressive);
    w.put(settings::ps_type, v.ps_type);
    w.put(settings::ps_compress_on, v.ps_compress_on);
    w.put(settings::ps_compress, v.ps_compress);
    w.put(settings::ps_adjoin, v.ps_adjoin);
    // Anything but 0 or 1 is saved as 2, including the -1 that read_values gives when no button is
    // ticked.
    w.put(settings::bmp_type, v.bmp_type == 0 ? 0 : v.bmp_type == 1 ? 1 : 2);
    w.put(settings::bmp_compress, v.bmp_compress);
    w.put(settings::gif_progressive, v.gif_progressive);
    w.put(settings::gif_compress, v.gif_compress);
    w.put(settings::pdf_adjoin, v.pdf_adjoin);
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Step 19: the name of the combined PDF, whatever the format.
    if (v.pdf_name.empty()) {
        // This check comes last, so all the settings before it are already stored when the name is
        // missing.
        fail(view, save_message::no_pdf_name());
        view.select_output_tab(output_tab::pdf);
        view.focus_field(Field::pdf_name);
        return false;
    }
    w.put(settings::pdf_name, v.pdf_name);

    // Step 20: the PDF resolution, 72 for 0.
    const std::uint32_t dpi = field_number(v.pdf_dpi);
    w.put_number(settings::pdf_dpi, dpi != 0 ? dpi : 72);
    // Covers the two writes of steps 19 and 20, which have not been tested yet.
    return written(w, settings_file, view);
}

} // namespace pixavo
