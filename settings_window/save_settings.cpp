#include "save_settings.h"

#include "folder_probe.h"
#include "number_text.h"
#include "profile.h"
#include "settings_table.h"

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
Message bad_jpeg_quality() {
    return message("Please enter a JPEG quality from 1 to 100, or leave it empty",
                   MessageIcon::warning, "badJpegQualityMessage");
}
Message not_written(const std::string& file, const std::string& reason) {
    return message(QString("The settings could not be saved in %1:\n%2")
                       .arg(QString::fromStdString(file), QString::fromStdString(reason)),
                   MessageIcon::error, "notWrittenMessage");
}
Message refused(const std::string& refusal) {
    return message(QString::fromStdString(refusal), MessageIcon::error, "settingsRefusedMessage");
}

} // namespace save_message

namespace {

// Writes the keys of one save into one file. The first write that fails is kept, and every later
// put does nothing, so the save can stop there before it asks or writes anything more.
class KeyWriter {
public:
    // Only a reference to the path is kept, so the path must outlive the writer.
    explicit KeyWriter(const std::filesystem::path& file) : file(file) {}

    // A key as the window's controls hold it, written as its kind is written.
    void put(const settings::Key& key, const ShownValue& shown) {
        using settings::Kind;
        switch (key.kind) {
        case Kind::text:
        case Kind::folder:
            put(key, shown.text);
            break;
        case Kind::flag:
            put(key, shown.ticked);
            break;
        case Kind::number:
            put_number(key, field_number(shown.text));
            break;
        case Kind::optional_number:
            // An empty field is none, written as an empty value.
            if (blank_field(shown.text)) {
                put(key, std::string());
            } else {
                put_number(key, field_number(shown.text));
            }
            break;
        case Kind::list:
            put(key, settings::list_value(key, shown.index));
            break;
        case Kind::switched_list:
            put(key, shown.ticked ? settings::list_value(key, shown.index) : 0);
            break;
        case Kind::size:
            break; // two fields and a check of their own
        }
    }
    void put(const settings::Key& key, const std::string& value) {
        write(key.section, key.name, value);
    }
    // A check box: "1" when ticked, else "0".
    void put(const settings::Key& key, bool ticked) {
        write(key.section, key.name, ticked ? "1" : "0");
    }
    void put(const settings::Key& key, int value) {
        write(key.section, key.name, std::to_string(value));
    }
    // A field's number, in signed decimal.
    void put_number(const settings::Key& key, std::uint32_t value) {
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

bool save_settings(const SettingsValues& v, const std::filesystem::path& settings_file,
                   const std::string& temp_folder, SaveView& view) {
    KeyWriter w(settings_file);

    // Step 1: the source folder.
    if (v[settings::source].text.empty()) {
        fail(view, save_message::no_source());
        view.select_input_tab(input_tab::paths);
        view.focus_field(Field::source);
        return false;
    }
    w.put(settings::source, v[settings::source]);
    // Steps 2 to 4.
    const std::string& temp_path = v[settings::temp_path].text;
    w.put(settings::temp_path, temp_path.empty() ? temp_folder : temp_path);
    w.put(settings::recurse, v[settings::recurse]);
    w.put(settings::extract_all, false);
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Steps 5 to 7: the move option.
    const AfterConversion after = v.after();
    const bool moving = after == AfterConversion::move;
    if (moving) {
        const std::string& move_path = v[settings::move_path].text;
        if (move_path.empty()) {
            fail(view, save_message::no_move_path());
            view.focus_field(Field::move_path);
            return false;
        }
        const auto folder = ready_field_folder(move_path, view);
        if (!folder) {
            view.focus_field(Field::move_path);
            return false;
        }
        w.put(settings::move_path, *folder);
        w.put(settings::reproduce_path_in_move, v[settings::reproduce_path_in_move]);
        w.put(settings::only_from_root, v[settings::only_from_root]);
        w.put(settings::move, true);
        w.put(settings::delete_source, false);
    }
    // Step 8: the delete option, confirmed at every save.
    if (after == AfterConversion::delete_source) {
        view.select_input_tab(input_tab::after_conversion);
        if (view.show_message(save_message::confirm_delete()) != MessageAnswer::ok) {
            return false;
        }
        w.put(settings::delete_source, true);
        w.put(settings::move, false);
    }
    // Step 9: nothing after conversion.
    if (after == AfterConversion::nothing) {
        w.put(settings::delete_source, false);
        w.put(settings::move, false);
    }
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Steps 10 to 12: scanning.
    const bool scanning = v[settings::scan].ticked;
    if (scanning) {
        if (!moving) {
            fail(view, save_message::scan_without_move());
            view.select_input_tab(input_tab::after_conversion);
            return false;
        }
        const std::uint32_t delay = field_number(v[settings::scan_delay].text);
        if (delay == 0) {
            fail(view, save_message::no_scan_delay());
            view.select_input_tab(input_tab::behaviour);
            view.focus_field(Field::scan_delay);
            return false;
        }
        w.put_number(settings::scan_delay, delay);
    }
    w.put(settings::scan, scanning);

    // Step 13: the output format.
    w.put(settings::image_type, v[settings::image_type]);
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Steps 14 to 16: the target folder.
    const std::string& target_text = v[settings::target].text;
    if (target_text.empty()) {
        fail(view, save_message::no_target());
        view.select_input_tab(input_tab::paths);
        view.focus_field(Field::target);
        return false;
    }
    const auto target = ready_field_folder(target_text, view);
    if (!target) {
        view.select_input_tab(input_tab::paths);
        view.focus_field(Field::target);
        return false;
    }
    w.put(settings::target, *target);
    w.put(settings::reproduce_path, v[settings::reproduce_path]);
    w.put(settings::reproduce_path_from_root, v[settings::reproduce_path_from_root]);
    w.put(settings::adjoin, v[settings::adjoin]);
    w.put(settings::tiff_compress, v[settings::tiff_compress]);
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Step 17: the size, both parts or neither.
    const std::uint32_t width = field_number(v.width);
    const std::uint32_t height = field_number(v.height);
    if ((width == 0) != (height == 0)) {
        fail(view, save_message::bad_size());
        view.focus_field(width != 0 ? Field::height : Field::width);
        return false;
    }
    w.put(settings::size,
          width != 0 ? stored_number(width) + "x" + stored_number(height) : std::string());
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Step 18: every option without a check, in the order of the settings table.
    for (const settings::Key& key : settings::table) {
        if (key.saved == settings::Saved::plainly) {
            w.put(key, v[key]);
        }
    }
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Step 19: the name of the combined PDF, whatever the format.
    if (v[settings::pdf_name].text.empty()) {
        fail(view, save_message::no_pdf_name());
        view.select_output_panel(OutputPanel::pdf);
        view.focus_field(Field::pdf_name);
        return false;
    }
    w.put(settings::pdf_name, v[settings::pdf_name]);

    // Step 20: the PDF resolution; 0 saves the resolution an absent key shows.
    const std::uint32_t dpi = field_number(v[settings::pdf_dpi].text);
    w.put_number(settings::pdf_dpi,
                 dpi != 0 ? dpi : static_cast<std::uint32_t>(settings::pdf_dpi.window.number));
    if (!written(w, settings_file, view)) {
        return false;
    }

    // The options added later, each at a step of its own after all the older ones: a refusal of
    // theirs never holds back an older key.
    // Step 21: a resize only shrinks; pictures turned upright; camera data removed.
    w.put(settings::only_shrink, v[settings::only_shrink]);
    w.put(settings::auto_orient, v[settings::auto_orient]);
    w.put(settings::strip, v[settings::strip]);
    if (!written(w, settings_file, view)) {
        return false;
    }

    // Step 22: the JPEG quality, empty or from 1 to 100; refused like a bad size, not changed.
    const ShownValue& quality = v[settings::jpeg_quality];
    if (!blank_field(quality.text) &&
        !settings::within_limits(settings::jpeg_quality, field_number(quality.text))) {
        fail(view, save_message::bad_jpeg_quality());
        view.select_output_panel(OutputPanel::jpeg);
        view.focus_field(Field::jpeg_quality);
        return false;
    }
    w.put(settings::jpeg_quality, quality);

    // Step 23: PDF pages that keep their source's JPEG data.
    w.put(settings::pdf_keep_jpeg, v[settings::pdf_keep_jpeg]);
    return written(w, settings_file, view);
}

} // namespace pixavo
