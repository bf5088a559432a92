// A settings file that another user wrote, or may write or put in place, is said in a message box;
// the window then neither loads it nor saves into it.
#include "window_fixture.h"

#include "child_process.h"

#include <sys/stat.h>

#include <functional>

namespace pixavo::testing {
namespace {

TEST_F(WindowTest, SettingsThatOthersMayChangeAreSaidAndNeitherLoadedNorSaved) {
    if (!can_act_as_other_user()) {
        GTEST_SKIP() << "files of another user need root";
    }
    struct Case {
        const char* name;
        std::function<void(WindowTest&)> make;
        std::string reason; // empty: the file is used
    };
    const Case cases[] = {
        {"another user's file", [](WindowTest& t) { ::chown(t.ini().c_str(), nobody, nobody); },
         "it belongs to another user"},
        {"a file everybody may write", [](WindowTest& t) { ::chmod(t.ini().c_str(), 0646); },
         "other users may write it"},
        {"a file its group may write", [](WindowTest& t) { ::chmod(t.ini().c_str(), 0664); },
         "other users may write it"},
        {"an install folder everybody may write",
         [](WindowTest& t) { ::chmod(t.install().c_str(), 0777); },
         "other users may write in the folder " + install().string()},
        {"a sticky install folder everybody may write",
         [](WindowTest& t) { ::chmod(t.install().c_str(), 01777); }, ""},
    };
    const fs::path source = dir / "src";
    fs::create_directory(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        boxes.shown.clear();
        ::chmod(install().c_str(), 0755);
        settings("[FOLDERS]\nsource=" + source.string() + "\n");
        ASSERT_EQ(::chown(ini().c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(ini().c_str(), 0644), 0);
        c.make(*this);
        const std::string before = read_file(ini());
        open();
        if (c.reason.empty()) {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(edit("sourceEdit")->text().toStdString(), source.string());
            continue;
        }
        const std::string refusal =
            "The settings file " + ini().string() + " is not used: " + c.reason + ".";
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].message.text.toStdString(), refusal);
        EXPECT_EQ(boxes.shown[0].message.caption, "Pixavo_imgmill");
        EXPECT_EQ(boxes.shown[0].message.icon, MessageIcon::error);
        EXPECT_EQ(edit("sourceEdit")->text(), "") << "not loaded";

        type(edit("sourceEdit"), QString::fromStdString(source.string()));
        EXPECT_FALSE(window->saveSettings());
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].message.text.toStdString(), refusal);
        EXPECT_EQ(read_file(ini()), before) << "not saved";
    }
    ::chmod(install().c_str(), 0755);
}

} // namespace
} // namespace pixavo::testing
