#include "model/save_settings.h"

#include "folder_probe.h"
#include "model/number_text.h"
#include "model/save_steps.h"
#include "profile.h"
#include "settings_table.h"

namespace pixavo {
namespace {

// Writes the keys of one save into one file. The first write that fails is kept, and every later
// put does nothing, so the save can stop there before it asks or writes anything more.
class KeyWriter {
public:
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

    // One write of a save step; `temp_folder` and `folder` as the step's sources name them.
    void put(const StepWrite& write, const SettingsValues& v, const std::string& temp_folder,
             const std::string& folder) {
        const settings::Key& key = *write.key;
        switch (write.from) {
        case WrittenFrom::shown:
            put(key, v[key]);
            break;
        case WrittenFrom::shown_or_temp:
            put(key, v[key].text.empty() ? temp_folder : v[key].text);
            break;
        case WrittenFrom::ticked:
        case WrittenFrom::unticked:
            put(key, write.from == WrittenFrom::ticked);
            break;
        case WrittenFrom::ready_folder:
            put(key, folder);
            break;
        case WrittenFrom::size: {
            const std::uint32_t width = field_number(v.width);
            put(key, width != 0 ? stored_number(width) + "x" + stored_number(field_number(v.height))
                                : std::string());
            break;
        }
        case WrittenFrom::number_or_default: {
            const std::uint32_t number = field_number(v[key].text);
            put_number(key, number != 0 ? number : static_cast<std::uint32_t>(key.window.number));
            break;
        }
        }
    }

    // Why the first failed write failed; empty while every write was done.
    const std::string& failure() const { return why; }

private:
    void write(std::string_view section, std::string_view key, std::string_view value) {
        if (!why.empty()) {
            return;
        }
        if (const Result<> status = try_write_text(file, section, key, value); !status) {
            why = status.error().message;
        }
    }

    const std::filesystem::path& file;
    std::string why;
};

bool runs(StepRuns when, const SettingsValues& v) {
    switch (when) {
    case StepRuns::always:
        return true;
    case StepRuns::moving:
        return v.after() == AfterConversion::move;
    case StepRuns::deleting:
        return v.after() == AfterConversion::delete_source;
    case StepRuns::doing_nothing:
        return v.after() == AfterConversion::nothing;
    case StepRuns::scanning:
        return v[settings::scan].ticked;
    }
    return false;
}

// What a step's check found: whether it passed, the part of the field a refusal focuses, and the
// folder that it made ready.
struct Verdict {
    bool passed = true;
    FieldPart part = FieldPart::only;
    std::string folder = {};
};

Verdict check(const SaveStep& step, const SettingsValues& v, SaveView& view) {
    const auto field = [&] { return v[*step.checked].text; };
    switch (step.check) {
    case StepCheck::none:
        return {};
    case StepCheck::filled:
        return {!field().empty()};
    case StepCheck::ready_folder: {
        const std::string text = field();
        const auto folder = ready_folder(text, [&] {
            return view.tell({SaveNoticeKind::create_folder, text});
        });
        return folder ? Verdict{true, FieldPart::only, *folder} : Verdict{false};
    }
    case StepCheck::delete_agreed:
        return {view.tell({SaveNoticeKind::confirm_delete})};
    case StepCheck::moving:
        return {v.after() == AfterConversion::move};
    case StepCheck::not_zero:
        return {field_number(field()) != 0};
    case StepCheck::whole_size: {
        const bool width = field_number(v.width) != 0;
        const bool height = field_number(v.height) != 0;
        return {width == height, width ? FieldPart::height : FieldPart::width};
    }
    case StepCheck::within_limits:
        return {blank_field(field()) ||
                (number_field(field()) &&
                 settings::within_limits(*step.checked, field_number(field())))};
    }
    return {};
}

void bring_forward(const SaveStep& step, SaveView& view) {
    if (step.input_panel) {
        view.select_input_panel(*step.input_panel);
    }
    if (step.output_panel) {
        view.select_output_panel(*step.output_panel);
    }
}

} // namespace

bool save_settings(const SettingsValues& v, const std::filesystem::path& settings_file,
                   const std::string& temp_folder, SaveView& view) {
    KeyWriter w(settings_file);
    for (const SaveStep& step : save_steps()) {
        if (!runs(step.runs, v)) {
            continue;
        }
        if (step.tab_first) {
            bring_forward(step, view);
        }
        const Verdict verdict = check(step, v, view);
        if (!verdict.passed) {
            if (step.refusal) {
                view.tell({*step.refusal});
            }
            if (!step.tab_first) {
                bring_forward(step, view);
            }
            if (step.focus) {
                view.focus_field(*step.checked, verdict.part);
            }
            return false;
        }
        for (const StepWrite& write : step.writes) {
            w.put(write, v, temp_folder, verdict.folder);
        }
        if (!w.failure().empty()) {
            view.tell({SaveNoticeKind::not_written, {}, settings_file.string(), w.failure()});
            return false;
        }
    }
    return true;
}

} // namespace pixavo
