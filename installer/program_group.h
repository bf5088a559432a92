// The suite's program group as freedesktop menu entries: a submenu (a .directory file and a merged
// menu file) holding one .desktop file per item.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pixavo {

// Where menu entries go: <data_home>/applications, <data_home>/desktop-directories and
// <config_home>/menus/applications-merged.
struct MenuLocations {
    std::filesystem::path data_home;
    std::filesystem::path config_home;
};

// For root the system-wide /usr/local/share and /etc/xdg; for anybody else $XDG_DATA_HOME and
// $XDG_CONFIG_HOME when they are absolute paths, else ~/.local/share and ~/.config.
MenuLocations menu_locations();

// One item of a menu group: an installed file that the menu starts (a program) or has the desktop
// open (a document), with the icon installed beside it.
struct MenuItem {
    std::string title;
    std::filesystem::path file;
    std::string icon_file;
    bool document = false;
};

// A submenu and its items.
struct MenuGroup {
    std::string name;
    std::vector<MenuItem> items;
};

// The suite's group: "Setup" (the settings window), "Kill process" (the stopper) and "Help" (the
// help file) of `install_folder`.
MenuGroup suite_menu_group(const std::filesystem::path& install_folder);

// Writes the group's files under `locations`. Names that could not stand in a file name, a title
// or a menu file as they are, and files that are not absolute paths free of control characters,
// are refused before anything is written. False when something was refused or a file could not
// be written.
bool write_menu_group(const MenuGroup& group, const MenuLocations& locations);

// The file name stem used for a group's or an item's files.
std::string menu_file_stem(std::string_view name);

} // namespace pixavo
