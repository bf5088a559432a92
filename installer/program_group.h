// A program group made of freedesktop menu entries, driven by Program Manager style commands:
//   [CreateGroup(name, common)]     a submenu: a .directory file and a merged menu file
//   [AddItem("folder\file",title[, icon file, icon number])]   a .desktop file in that submenu
//   [ShowGroup(name)]               nothing more: menus show their entries themselves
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

// The commands that make the suite's group, the install folder in each item's command line.
std::vector<std::string> program_group_commands(const std::string& install_folder);

// Carries out commands one after the other; an item belongs to the group created last.
class ProgramGroup {
public:
    explicit ProgramGroup(MenuLocations locations) : locations_(std::move(locations)) {}

    // False when the command is not understood or its files could not be written; a command
    // that could let its text escape into another key or another entry is not understood.
    bool run(std::string_view command);

private:
    bool create_group(std::string_view arguments);
    bool add_item(std::string_view arguments);

    MenuLocations locations_;
    std::string group_; // the current group's name
};

// The file name stem used for a group's or an item's files.
std::string menu_file_stem(std::string_view name);

} // namespace pixavo
