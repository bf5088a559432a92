#include "program_group.h"

#include "file_io.h"
#include "locations.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {
namespace {

constexpr std::string_view prefix = "pixavo_imgmill-";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool has_control_character(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

// A name that may appear as a title, in a file name stem and in the menu file as it is.
bool plain_name(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == ' ' || c == '-' || c == '.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// The arguments of "[Name(arguments)]"; none when the command has another shape.
bool split_command(std::string_view command, std::string_view name, std::string_view& arguments) {
    if (command.size() < name.size() + 4 || command.front() != '[' ||
        command.substr(1, name.size()) != name || command[name.size() + 1] != '(' ||
        command.substr(command.size() - 2) != ")]") {
        return false;
    }
    arguments = command.substr(name.size() + 2, command.size() - name.size() - 4);
    return true;
}

// One argument of an Exec line, quoted as the desktop entry format asks: inside double quotes a
// '"', '`', '$' and '\' get a backslash; '%' is doubled as a field code would be. Then the value's
// own escaping doubles every backslash.
std::string exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        if (c == '\\') {
            value += '\\';
        }
        value += c;
    }
    return value;
}

// A value of a string key: backslashes doubled.
std::string string_value(std::string_view text) {
    std::string value;
    for (const char c : text) {
        if (c == '\\') {
            value += '\\';
        }
        value += c;
    }
    return value;
}

bool write_entry(const std::filesystem::path& file, const std::string& content) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    struct stat like {};
    like.st_mode = S_IFREG | 0644;
    like.st_uid = ::geteuid();
    like.st_gid = ::getegid();
    return replace_file_atomically(file, content, like);
}

// The program a command's file name stands for: programs lose the ".exe", and the help file is
// the HTML help.
std::string installed_name(std::string_view name) {
    if (name.ends_with(".exe")) {
        return std::string(name.substr(0, name.size() - 4));
    }
    if (name.ends_with(".hlp")) {
        return std::string(name.substr(0, name.size() - 4)) + ".html";
    }
    return std::string(name);
}

// The menu icon installed for an item, beside the programs.
std::string icon_for(std::string_view installed) {
    if (installed == suite_file::settings_window) {
        return std::string(suite_file::settings_window_icon);
    }
    if (installed == suite_file::stopper) {
        return std::string(suite_file::stopper_icon);
    }
    return std::string(suite_file::help_icon);
}

} // namespace

std::string menu_file_stem(std::string_view name) {
    std::string stem(prefix);
    for (const char c : name) {
        stem += (c == ' ') ? '_' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return stem;
}

MenuLocations menu_locations() {
    if (::geteuid() == 0) {
        return {"/usr/local/share", "/etc/xdg"};
    }
    const auto from = [](const char* variable, const char* below_home) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] == '/') {
            return std::filesystem::path(value);
        }
        const char* home = std::getenv("HOME");
        return std::filesystem::path(home != nullptr ? home : "/") / below_home;
    };
    return {from("XDG_DATA_HOME", ".local/share"), from("XDG_CONFIG_HOME", ".config")};
}

std::vector<std::string> program_group_commands(const std::string& install_folder) {
    return {
        "[CreateGroup(Pixavo_imgmill, 1)]",
        "[AddItem(\"" + install_folder + "\\imgmill_gui.exe\",Setup)]",
        "[AddItem(\"" + install_folder + "\\stopper\",Kill process)]",
        "[AddItem(\"" + install_folder + "\\Pixavoe_imgmill.hlp\",Help, winhlp32.exe, 1)]",
        "[ShowGroup(Pixavo_imgmill)]",
    };
}

bool ProgramGroup::run(std::string_view command) {
    std::string_view arguments;
    if (split_command(command, "CreateGroup", arguments)) {
        return create_group(arguments);
    }
    if (split_command(command, "AddItem", arguments)) {
        return add_item(arguments);
    }
    if (split_command(command, "ShowGroup", arguments)) {
        return !group_.empty() && trimmed(arguments) == group_;
    }
    return false;
}

bool ProgramGroup::create_group(std::string_view arguments) {
    const std::string_view name = trimmed(arguments.substr(0, arguments.find(',')));
    if (!plain_name(name)) {
        return false;
    }
    const std::string stem = menu_file_stem(name);
    const std::string directory_file = stem + ".directory";
    const bool directory_written =
        write_entry(locations_.data_home / "desktop-directories" / directory_file,
                    "[Desktop Entry]\nType=Directory\nName=" + std::string(name) +
                        "\nIcon=" + "applications-graphics\n");
    const std::string menu = "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                             "<Menu>\n"
                             "  <Name>Applications</Name>\n"
                             "  <Menu>\n"
                             "    <Name>" +
                             std::string(name) +
                             "</Name>\n"
                             "    <Directory>" +
                             directory_file +
                             "</Directory>\n"
                             "    <Include>\n"
                             "      <Category>X-" +
                             stem +
                             "</Category>\n"
                             "    </Include>\n"
                             "  </Menu>\n"
                             "</Menu>\n";
    const bool menu_written = write_entry(
        locations_.config_home / "menus" / "applications-merged" / (stem + ".menu"), menu);
    group_ = std::string(name);
    return directory_written && menu_written;
}

bool ProgramGroup::add_item(std::string_view arguments) {
    // The command line is everything between the first and the last double quote, so that a
    // quote inside a folder name cannot end it early; the title and icon follow the last one.
    if (group_.empty() || arguments.size() < 2 || arguments.front() != '"') {
        return false;
    }
    const std::size_t closing = arguments.rfind('"');
    if (closing == 0 || arguments.substr(closing + 1, 1) != ",") {
        return false;
    }
    const std::string_view command_line = arguments.substr(1, closing - 1);
    const std::string_view rest = arguments.substr(closing + 2);
    const std::string_view title = trimmed(rest.substr(0, rest.find(',')));
    const std::size_t separator = command_line.rfind('\\');
    if (!plain_name(title) || separator == std::string_view::npos ||
        has_control_character(command_line)) {
        return false;
    }
    const std::string folder(command_line.substr(0, separator));
    const std::string installed = installed_name(command_line.substr(separator + 1));
    if (folder.empty() || folder.front() != '/' || !plain_name(installed)) {
        return false;
    }
    const std::string path = folder + "/" + installed;
    const bool document = installed.ends_with(".html");
    const std::string exec = document ? "xdg-open " + exec_argument(path) : exec_argument(path);
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=" +
                              std::string(title) +
                              "\n"
                              "Exec=" +
                              exec +
                              "\n"
                              "Path=" +
                              string_value(folder) +
                              "\n"
                              "Icon=" +
                              string_value(folder + "/" + icon_for(installed)) +
                              "\n"
                              "Terminal=false\n"
                              "Categories=X-" +
                              menu_file_stem(group_) + ";\n";
    return write_entry(locations_.data_home / "applications" /
                           (menu_file_stem(group_) + "-" +
                            menu_file_stem(title).substr(prefix.size()) + ".desktop"),
                       entry);
}

} // namespace pixavo
