// Menu entries from the group commands: the files, their validity, the programs their Exec lines
// start, and folder names that try to break out of their place.
#include "installer_fixture.h"

#include "child_process.h"

#include <cstdlib>

namespace pixavo::testing {
namespace {

class ProgramGroupEntries : public InstallerFixture {
protected:
    void make_group(const std::string& folder) {
        ProgramGroup group(menus());
        for (const std::string& command : program_group_commands(folder)) {
            EXPECT_TRUE(group.run(command)) << command;
        }
    }
    fs::path entry(const std::string& item) const {
        return applications() / ("pixavo_imgmill-pixavo_imgmill-" + item + ".desktop");
    }
};

int validate(const fs::path& file) {
    const std::string command = "desktop-file-validate '" + file.string() + "' >&2";
    return std::system(command.c_str());
}

TEST_F(ProgramGroupEntries, CommandsAreThoseOfTheGroupWithTheFolderInEachItem) {
    EXPECT_EQ(program_group_commands("/opt/P x"),
              (std::vector<std::string>{
                  "[CreateGroup(Pixavo_imgmill, 1)]",
                  "[AddItem(\"/opt/P x\\imgmill_gui.exe\",Setup)]",
                  "[AddItem(\"/opt/P x\\stopper\",Kill process)]",
                  "[AddItem(\"/opt/P x\\Pixavoe_imgmill.hlp\",Help, winhlp32.exe, 1)]",
                  "[ShowGroup(Pixavo_imgmill)]",
              }));
}

TEST_F(ProgramGroupEntries, MakesASubmenuWithValidEntriesThatStartTheInstalledPrograms) {
    const std::string folder = install().string();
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
    EXPECT_EQ(entry_names(applications()).size(), items.size());
}

TEST_F(ProgramGroupEntries, FolderNamesStayOneArgumentAndCannotAddKeys) {
    struct Case {
        std::string folder;
        bool made;
    };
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
        fs::remove_all(dir / "data");
        ProgramGroup group(menus());
        ASSERT_TRUE(group.run("[CreateGroup(Pixavo_imgmill, 1)]"));
        const std::string command = program_group_commands(c.folder)[1];
        EXPECT_EQ(group.run(command), c.made);
        ASSERT_EQ(fs::exists(entry("setup")), c.made);
        if (c.made) {
            EXPECT_EQ(validate(entry("setup")), 0);
            EXPECT_EQ(exec_arguments(entry_value(entry("setup"), "Exec")),
                      std::vector<std::string>{c.folder + "/imgmill_gui"});
            EXPECT_EQ(read_file(entry("setup")).find("\nExec=", 0),
                      read_file(entry("setup")).rfind("\nExec="))
                << "one Exec key";
        }
    }
}

TEST_F(ProgramGroupEntries, CommandsOfAnotherShapeMakeNothing) {
    const std::vector<std::string> commands = {
        "[CreateGroup(../../escape, 1)]",
        "[CreateGroup(<Menu>, 1)]",
        "[AddItem(\"/opt/x\\imgmill_gui.exe\",Setup)]", // no group yet
        "[DeleteGroup(Pixavo_imgmill)]",
        "CreateGroup(Pixavo_imgmill, 1)",
    };
    ProgramGroup group(menus());
    for (const std::string& command : commands) {
        EXPECT_FALSE(group.run(command)) << command;
    }
    EXPECT_FALSE(fs::exists(dir / "data"));
    EXPECT_FALSE(fs::exists(dir / "config"));
    ASSERT_TRUE(group.run("[CreateGroup(Pixavo_imgmill, 1)]"));
    EXPECT_FALSE(group.run("[AddItem(\"/opt/x\\imgmill_gui.exe\",../evil)]"));
    EXPECT_FALSE(group.run("[AddItem(\"/opt/x\\../../bin/sh\",Setup)]"));
    EXPECT_FALSE(fs::exists(applications()));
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
    const std::string saved_data = data != nullptr ? data : "";
    const std::string saved_config = config != nullptr ? config : "";
    ::setenv("XDG_DATA_HOME", "/x/data", 1);
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(menu_locations().data_home, "/x/data");
    EXPECT_EQ(menu_locations().config_home, "/x/config");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(menu_locations().data_home, fs::path(home) / ".local/share");
    EXPECT_EQ(menu_locations().config_home, fs::path(home) / ".config");
    data != nullptr ? ::setenv("XDG_DATA_HOME", saved_data.c_str(), 1)
                    : ::unsetenv("XDG_DATA_HOME");
    config != nullptr ? ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1)
                      : ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace pixavo::testing
