// Telling the user one message from a program that has no window of its own.
#pragma once

#include <string_view>

namespace pixavo {

inline constexpr std::string_view message_caption = "Pixavo_imgmill";

// Shows the message in a warning box captioned message_caption, with one OK button, when a
// display can be reached, else writes it to standard error. Creates the QApplication this needs
// and destroys it before returning.
void tell_user(std::string_view message);

} // namespace pixavo
