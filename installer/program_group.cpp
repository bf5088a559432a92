/*
 * Writes a menu group as freedesktop files. write_menu_group first checks the whole group with
 * usable, then has write_submenu make the folder entry and the merged menu file, and write_item
 * one desktop entry per item. What ties them together is the category "X-" plus the group's stem:
 * the merged menu includes it and each entry carries it, so both must go on taking it from
 * menu_file_stem. The texts are put together by plain joining, which holds only because the check
 * comes before the writing. Each file is written through write_entry, and files already written
 * stay when a later one fails.
 */
#include "program_group.h"

#include "file_io.h"
#include "locations.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {
namespace {

// Begins each stem. write_item cuts exactly this length off an item's stem, so that the prefix
// appears only once in the entry's file name.
constexpr std::string_view prefix = "pixavo_imgmill-";

// The cast is needed where char is signed: the bytes of a UTF-8 letter would be negative there,
// count as below 0x20, and a folder with an accented name would be refused.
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
    // No slash gets through, so a name cannot lead into another folder; no '<' or '&', so the menu
    // file needs no XML escaping; and no line break that would start a new key in an entry.
    // Widening this set means adding escaping where the names are used.
    for (const char c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == ' ' || c == '-' || c == '.';
        if (!allowed) {
            return false;
        }
    }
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
    // A second pass over the finished quotes, since it must double the backslashes added above as
    // well. The name a$b becomes "a\$b" and then "a\\$b"; a single backslash in a path ends up as
    // four.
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
    // The error is not looked at: if the folder could not be made, writing the file into it fails
    // and gives the false result.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // Not read from an existing file but filled in by hand: a regular file that everybody may
    // read, 0644, belonging to the effective user and group.
    struct stat like {};
    like.st_mode = S_IFREG | 0644;
    like.st_uid = ::geteuid();
    like.st_gid = ::getegid();
    return replace_file_atomically(file, content, like).has_value();
}

} // namespace

// "Kill process" gives "pixavo_imgmill-kill_process". Names that differ only in capitals, or in a
// space against an underscore, give the same stem, so two such titles in one group would share one
// file. Other characters pass unchanged; write_menu_group has checked them before.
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
    // A relative or empty value counts as not set. Without HOME the folders fall under the root,
    // as /.local/share.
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

// Only puts paths together and does not look at the disk. A relative install folder gives relative
// files, which write_menu_group then refuses.
MenuGroup suite_menu_group(const std::filesystem::path& install_folder) {
    const auto item = [&](std::string title, std::string_view file, std::string_view icon,
                          bool document) {
        return MenuItem{std::move(title), install_folder / file, std::string(icon), document};
    };
    return {"Pixavo_imgmill",
            {item("Setup", suite_file::settings_window, suite_file::settings_window_icon, false),
             item("Kill process", suite_file::stopper, suite_file::stopper_icon, false),
             item("Help", suite_file::help, suite_file::help_icon, true)}};
}

namespace {

// A file an entry may name: an absolute path without control characters, which would end the
// entry's line.
bool usable_file(const std::filesystem::path& file) {
    return file.is_absolute() && !has_control_character(file.native());
}

bool usable(const MenuGroup& group) {
    if (!plain_name(group.name)) {
        return false;
    }
    for (const MenuItem& item : group.items) {
        // The file's own name must be plain, but the folders above it may hold spaces, quotes or
        // '%', which exec_argument and string_value escape. A group without items passes.
        if (!plain_name(item.title) || !plain_name(item.icon_file) || !usable_file(item.file) ||
            !plain_name(item.file.filename().native())) {
            return false;
        }
    }
    return true;
}

// Tries both files even if the first fails. For the group "Pixavo_imgmill" the stem is
// "pixavo_imgmill-pixavo_imgmill", used for both file names and the category.
bool write_submenu(const std::string& name, const MenuLocations& locations) {
    const std::string stem = menu_file_stem(name);
    const std::string directory_file = stem + ".directory";
    const bool directory_written = write_entry(
        locations.data_home / "desktop-directories" / directory_file,
        "[Desktop Entry]\nType=Directory\nName=" + name + "\nIcon=" + "applications-graphics\n");
    const std::string menu = "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                             "<Menu>\n"
                             "  <Name>Applications</Name>\n"
                             "  <Menu>\n"
                             "    <Name>" +
                             name +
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
        locations.config_home / "menus" / "applications-merged" / (stem + ".menu"), menu);
    return directory_written && menu_written;
}

bool write_item(const std::string& group, const MenuItem& item, const MenuLocations& locations) {
    const std::string folder = item.file.parent_path().native();
    const std::string path = item.file.native();
    // A document is handed to xdg-open, which picks the desktop's program for it; a program is
    // started by its own path.
    const std::string exec =
        item.document ? "xdg-open " + exec_argument(path) : exec_argument(path);
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=" +
                              item.title +
                              "\n"
                              "Exec=" +
                              exec +
                              "\n"
                              "Path=" +
                              string_value(folder) +
                              "\n"
                              "Icon=" +
                              string_value(folder + "/" + item.icon_file) +
                              "\n"
                              "Terminal=false\n"
                              "Categories=X-" +
                              menu_file_stem(group) + ";\n";
    // "Kill process" in the group "Pixavo_imgmill" goes to
    // "pixavo_imgmill-pixavo_imgmill-kill_process.desktop". The group's stem in front keeps equal
    // titles of different groups apart.
    return write_entry(locations.data_home / "applications" /
                           (menu_file_stem(group) + "-" +
                            menu_file_stem(item.title).substr(prefix.size()) + ".desktop"),
                       entry);
}

} // namespace

bool write_menu_group(const MenuGroup& group, const MenuLocations& locations) {
    if (!usable(group)) {
        return false;
    }
    bool written = write_submenu(group.name, locations);
    for (const MenuItem& item : group.items) {
        // write_item stands left of && so that it still runs after an earlier failure; the other
        // way round, the first failure would skip the remaining items.
        written = write_item(group.name, item, locations) && written;
    }
    return written;
}

} // namespace pixavo
