// The suite's menu group: its items, the files written for it, their validity, the programs their
// Exec lines start, and names that try to break out of their place.
#include "installer_fixture.h"

#include "child_process.h"

#include <cstdlib>
#include <functional>
#include <tuple>
#include <utility>

namespace pixavo::testing {
namespace {

// Checks the menu group in two stages: suite_menu_group() describes the group for an install
// folder, and write_menu_group() turns that description into files below the fixture's menu
// folders. The written files are read back with entry_value() and exec_arguments(), so the tests
// compare the arguments a desktop would start and not the quoting used. Groups with names or paths
// that cannot be written faithfully must be refused as a whole. The last test covers
// menu_locations(), which chooses the folders from the user and the environment.
class ProgramGroupEntries : public InstallerFixture {
protected:
    void make_group(const std::string& folder) {
        EXPECT_TRUE(write_menu_group(suite_menu_group(folder), menus()));
    }
    fs::path entry(const std::string& item) const {
        // `item` is the title as it appears in the file name, in small letters with blanks as
        // underscores: "Kill process" becomes "kill_process".
        return applications() / ("pixavo_imgmill-pixavo_imgmill-" + item + ".desktop");
    }
};

int validate(const fs::path& file) {
    const std::string command = "desktop-file-validate '" + file.string() + "' >&2";
    // Gives 0 only if the validator ran and accepted the file, so a missing validator counts as a
    // failure too.
    return std::system(command.c_str());
}

TEST_F(ProgramGroupEntries, TheSuitesGroupHoldsSetupKillProcessAndHelp) {
    const MenuGroup group = suite_menu_group("/opt/P x");
    EXPECT_EQ(group.name, "Pixavo_imgmill");
    ASSERT_EQ(group.items.size(), 3u);
    const std::vector<std::tuple<std::string, std::string, bool>> expected = {
        {"Setup", "/opt/P x/imgmill_gui", false},
        {"Kill process", "/opt/P x/stopper", false},
        {"Help", "/opt/P x/Pixavoe_imgmill.html", true},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(group.items[i].title, std::get<0>(expected[i]));
        EXPECT_EQ(group.items[i].file, std::get<1>(expected[i]));
        // The flag separates a file to be opened from a program to be started; for the one item
        // that has it, the Exec line calls xdg-open with the file.
        EXPECT_EQ(group.items[i].document, std::get<2>(expected[i]));
        EXPECT_FALSE(group.items[i].icon_file.empty());
    }
}

TEST_F(ProgramGroupEntries, MakesASubmenuWithValidEntriesThatStartTheInstalledPrograms) {
    const std::string folder = install().string();
    // The install folder does not exist in this test: the entries are written from the path alone,
    // without looking for the programs.
    make_group(folder);
    const fs::path directory = directories() / "pixavo_imgmill-pixavo_imgmill.directory";
    const fs::path menu = merged_menus() / "pixavo_imgmill-pixavo_imgmill.menu";
    ASSERT_TRUE(fs::exists(directory));
    ASSERT_TRUE(fs::exists(menu));
    EXPECT_EQ(entry_value(directory, "Name"), "Pixavo_imgmill");
    const std::string menu_text = read_file(menu);
    EXPECT_NE(menu_text.find("<Name>Pixavo_imgmill</Name>"), std::string::npos);
    EXPECT_NE(menu_text.find("<Directory>pixavo_imgmill-pixavo_imgmill.directory</Directory>"),
              std::string::npos);
    // This category ties the parts together: the menu names it and every entry lists it under
    // Categories, which is how the entries get into this submenu.
    EXPECT_NE(menu_text.find("<Category>X-pixavo_imgmill-pixavo_imgmill</Category>"),
              std::string::npos);
    EXPECT_EQ(validate(directory), 0);

    struct Item {
        std::string file;
        std::string name;
        std::vector<std::string> arguments;
    };
    const std::vector<Item> items = {
        {"setup", "Setup", {folder + "/imgmill_gui"}},
        {"kill_process", "Kill process", {folder + "/stopper"}},
        {"help", "Help", {"xdg-open", folder + "/Pixavoe_imgmill.html"}},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        ASSERT_TRUE(fs::exists(entry(item.file)));
        EXPECT_EQ(validate(entry(item.file)), 0);
        EXPECT_EQ(entry_value(entry(item.file), "Name"), item.name);
        EXPECT_EQ(exec_arguments(entry_value(entry(item.file), "Exec")), item.arguments);
        EXPECT_EQ(entry_value(entry(item.file), "Categories"), "X-pixavo_imgmill-pixavo_imgmill;");
    }
    // Three entries and no more: one left over or written twice under another name would raise the
    // count.
    EXPECT_EQ(entry_names(applications()).size(), items.size());
}

TEST_F(ProgramGroupEntries, FolderNamesStayOneArgumentAndCannotAddKeys) {
    struct Case {
        std::string folder;
        bool made;
    };
    // Quotes, dollar signs, backquotes, percent signs and backslashes can be escaped, so those
    // folders are accepted. A line feed or carriage return would start a new line in the entry,
    // and a relative path has no fixed place, so those are refused.
    const std::vector<Case> cases = {
        {"/opt/quote \" inside", true},
        {"/opt/$(touch pwned) `id` %f \\back", true},
        {"/opt/x\",Evil)]\n[AddItem(\"/bin/sh", false},
        {"/opt/x\nExec=/bin/sh", false},
        {"/opt/x\rTerminal=true", false},
        {"relative/folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Both menu folders are cleared for each case; otherwise an entry from an accepted folder
        // would still be there when a refused one is checked.
        fs::remove_all(dir / "data");
        fs::remove_all(dir / "config");
        MenuGroup group = suite_menu_group(c.folder);
        group.items.resize(1); // "Setup"
        EXPECT_EQ(write_menu_group(group, menus()), c.made);
        ASSERT_EQ(fs::exists(entry("setup")), c.made);
        if (c.made) {
            EXPECT_EQ(validate(entry("setup")), 0);
            EXPECT_EQ(exec_arguments(entry_value(entry("setup"), "Exec")),
                      std::vector<std::string>{c.folder + "/imgmill_gui"});
            // The first and the last match are at the same place only if there is a single Exec
            // line; that there is one at all was shown by the arguments read before.
            EXPECT_EQ(read_file(entry("setup")).find("\nExec=", 0),
                      read_file(entry("setup")).rfind("\nExec="))
                << "one Exec key";
        } else {
            EXPECT_FALSE(fs::exists(dir / "config")) << "nothing is written";
        }
    }
}

// Names that would leave their folder or their place in a file, and files that are not absolute:
// nothing of the group is written.
TEST_F(ProgramGroupEntries, NamesThatCannotStandAsTheyAreMakeNothing) {
    // Each case takes a valid group and spoils one thing in it, so a refusal can only come from
    // that change.
    const std::vector<std::pair<const char*, std::function<void(MenuGroup&)>>> cases = {
        {"group leaving its folder", [](MenuGroup& g) { g.name = "../../escape"; }},
        {"group with markup", [](MenuGroup& g) { g.name = "<Menu>"; }},
        {"empty group name", [](MenuGroup& g) { g.name.clear(); }},
        {"title leaving its folder", [](MenuGroup& g) { g.items[0].title = "../evil"; }},
        {"title with a line break", [](MenuGroup& g) { g.items[0].title = "Setup\nExec=sh"; }},
        {"relative file", [](MenuGroup& g) { g.items[0].file = "../../bin/sh"; }},
        {"file name with markup", [](MenuGroup& g) { g.items[0].file = "/opt/x/<sh>"; }},
        {"icon leaving its folder", [](MenuGroup& g) { g.items[2].icon_file = "../icon.svg"; }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        MenuGroup group = suite_menu_group("/opt/x");
        spoil(group);
        EXPECT_FALSE(write_menu_group(group, menus()));
        // Nothing is cleared between the cases, since none may create these folders. The bad icon
        // belongs to the last item, so this also shows that the items before it are not written
        // first.
        EXPECT_FALSE(fs::exists(dir / "data"));
        EXPECT_FALSE(fs::exists(dir / "config"));
    }
}

TEST_F(ProgramGroupEntries, MenusGoUnderTheXdgFoldersOrTheirDefaults) {
    if (::geteuid() == 0) {
        EXPECT_EQ(menu_locations().data_home, "/usr/local/share");
        EXPECT_EQ(menu_locations().config_home, "/etc/xdg");
        return;
    }
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The values are copied before the first setenv(), which may invalidate what getenv()
    // returned. From then on the old pointers serve only to tell a variable that was set from one
    // that was not.
    const std::string saved_data = data != nullptr ? data : "";
    const std::string saved_config = config != nullptr ? config : "";
    ::setenv("XDG_DATA_HOME", "/x/data", 1);
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(menu_locations().data_home, "/x/data");
    EXPECT_EQ(menu_locations().config_home, "/x/config");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // A relative value counts as if the variable were not set, so both folders fall back to their
    // places below HOME.
    EXPECT_EQ(menu_locations().data_home, fs::path(home) / ".local/share");
    EXPECT_EQ(menu_locations().config_home, fs::path(home) / ".config");
    // The environment belongs to the whole process, so later tests would see the changes. A
    // variable that was not set is removed again and not left empty.
    data != nullptr ? ::setenv("XDG_DATA_HOME", saved_data.c_str(), 1)
                    : ::unsetenv("XDG_DATA_HOME");
    config != nullptr ? ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1)
                      : ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace pixavo::testing
