#include "model/settings_loader.h"

#include "model/number_text.h"
#include "settings_access.h"

namespace pixavo {

SettingsValues load_window_settings(const IniDocument& doc, const std::string& temp_folder) {
    using settings::Kind;
    SettingsValues v;
    for (const settings::Key& key : settings::table) {
        if (!key.window.read) {
            continue;
        }
        ShownValue& shown = v[key];
        switch (key.kind) {
        case Kind::text:
        case Kind::folder:
            shown.text = settings::read_string(doc, key);
            break;
        case Kind::flag:
            shown.ticked = settings::read_for_window(doc, key) != 0;
            break;
        case Kind::number:
            shown.text = shown_number(settings::read_for_window(doc, key));
            break;
        case Kind::optional_number: {
            // None (absent, empty, or the key's number for none) shows an empty field; other
            // numbers show as they are, those outside the limits included, which a save then
            // refuses.
            const int value = settings::read_for_window(doc, key);
            shown.text = value == key.none ? std::string() : shown_number(value);
            break;
        }
        case Kind::size: {
            // Cut at the first lower-case 'x'; without one both fields stay empty.
            const std::string size = settings::read_string(doc, key);
            if (const auto x = size.find('x'); x != std::string::npos) {
                v.width = size.substr(0, x);
                v.height = size.substr(x + 1);
            }
            break;
        }
        case Kind::list:
            shown.index = settings::list_index(key, settings::read_for_window(doc, key));
            break;
        case Kind::switched_list: {
            // Off shows the first entry.
            const int value = settings::read_for_window(doc, key);
            shown.ticked = value != 0;
            shown.index = value == 0 ? 0 : settings::list_index(key, value);
            break;
        }
        }
    }
    if (v[settings::temp_path].text.empty()) {
        v[settings::temp_path].text = temp_folder;
    }
    return v;
}

} // namespace pixavo
