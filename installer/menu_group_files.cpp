// menu_group_files: writes the suite's menu group, the one the install wizard makes, for the
// programs in a given folder into given data and configuration folders. Installing the suite for
// everyone runs it, so that every installation has the same group.
//
//   menu_group_files <programs folder> <data folder> <configuration folder>
//
// The group's files go to <data folder>/applications, <data folder>/desktop-directories and
// <configuration folder>/menus/applications-merged. Ends with 0 when every file was written,
// with 1 when something was refused or could not be written, and with 2 on a wrong command line.
#include "program_group.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: menu_group_files <programs folder> <data folder> "
                   "<configuration folder>\n",
                   stderr);
        return 2;
    }
    const pixavo::MenuGroup group = pixavo::suite_menu_group(argv[1]);
    if (!pixavo::write_menu_group(group, {argv[2], argv[3]})) {
        std::fprintf(stderr, "menu_group_files: the menu group for %s could not be written\n",
                     argv[1]);
        return 1;
    }
    return 0;
}
