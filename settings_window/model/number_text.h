// Numbers in the settings window's edit fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pixavo {

// A field's text as an unsigned 32-bit number: leading and trailing blanks around decimal digits.
// An empty text, any other character, or a number beyond 4294967295 reads as 0.
std::uint32_t field_number(std::string_view text);

// True when a field holds decimal digits, within blanks, of a number up to 4294967295: a number
// field_number reads as it is written.
bool number_field(std::string_view text);

// True when a field holds nothing but blanks, or nothing at all.
bool blank_field(std::string_view text);

// A setting's number as a field shows it: as an unsigned 32-bit number, so -1 shows 4294967295.
std::string shown_number(int value);

// A field's number as the settings file stores it: in signed decimal, so 4294967295 is "-1".
std::string stored_number(std::uint32_t value);

} // namespace pixavo
