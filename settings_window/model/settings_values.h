// What the settings window shows, as plain values: one value for each key of the settings table,
// as its controls hold it. Edit fields keep their text as typed; lists keep the index of their
// selected entry (-1: none).
#pragma once

#include "settings_table.h"

#include <array>
#include <string>

namespace pixavo {

// The value of one key as the window's controls hold it; which member counts follows the key's
// kind.
struct ShownValue {
    bool ticked = false; // flags; the check box of a switched list
    int index = -1;      // lists: the selected entry, -1 for none
    std::string text;    // texts, folders and numbers, as the field holds them
};

// The three choices of the "After conversion" panel, which PARAMS/move and PARAMS/delete hold.
enum class AfterConversion { move, delete_source, nothing };

class SettingsValues {
public:
    ShownValue& operator[](const settings::Key& key) { return values[settings::index_of(key)]; }
    const ShownValue& operator[](const settings::Key& key) const {
        return values[settings::index_of(key)];
    }

    // The move option wins over the delete option.
    AfterConversion after() const {
        if ((*this)[settings::move].ticked) {
            return AfterConversion::move;
        }
        return (*this)[settings::delete_source].ticked ? AfterConversion::delete_source
                                                       : AfterConversion::nothing;
    }
    void set_after(AfterConversion after) {
        (*this)[settings::move].ticked = after == AfterConversion::move;
        (*this)[settings::delete_source].ticked = after == AfterConversion::delete_source;
    }

    // PARAMS/size, shown in two fields.
    std::string width;
    std::string height;

private:
    std::array<ShownValue, settings::key_count> values;
};

} // namespace pixavo
