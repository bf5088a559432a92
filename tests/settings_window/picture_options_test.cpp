// The boxes of the "Output" input tab that change every picture converted: where they are, their
// tooltips, how they load and save, and that the save writes them after every other step.
#include "window_fixture.h"

#include <QAction>

namespace pixavo::testing {
namespace {

struct PictureOption {
    const char* key; // in PARAMS
    const char* box;
    const char* label;
    const char* tip_part; // a part of its tooltip
};

const PictureOption picture_options[] = {
    {"auto_orient", "autoOrientCheck", "Turn pictures upright (EXIF orientation)",
     "EXIF orientation"},
    {"strip", "stripCheck", "Remove camera data (EXIF, GPS)", "the colour profile stays"},
};

class PictureOptions : public WindowTest {
public:
    // A settings file that a save takes, with `params` added to its PARAMS section.
    void valid_settings(const std::string& params, const std::string& pdf_name = "all") {
        fs::create_directories(dir / "target");
        settings("[FOLDERS]\nsource=/in\ntarget=" + (dir / "target").string() + "\n[PARAMS]\n" +
                 params + "[PDF]\nname=" + pdf_name + "\n");
    }
};

TEST_F(PictureOptions, EachBoxIsOnTheOutputTabWithItsTooltip) {
    valid_settings("", "all");
    write_file(ini(), read_file(ini()) + "[MISC]\ntooltips=1\n");
    open();
    QWidget* panel = find<QWidget>("outputPanel");
    for (const PictureOption& o : picture_options) {
        SCOPED_TRACE(o.key);
        QCheckBox* box = check(o.box);
        EXPECT_EQ(box->text().toStdString(), o.label);
        EXPECT_TRUE(panel->isAncestorOf(box));
        EXPECT_TRUE(box->toolTip().contains(o.tip_part)) << box->toolTip().toStdString();
    }
}

TEST_F(PictureOptions, TooltipsOffShowNone) {
    valid_settings("");
    open();
    for (const PictureOption& o : picture_options) {
        EXPECT_EQ(check(o.box)->toolTip(), "") << o.key;
    }
}

TEST_F(PictureOptions, EachBoxLoadsAndSavesItsKey) {
    struct Case {
        const char* stored; // nullptr: no key
        bool ticked;
        const char* saved; // after a click on the box
    };
    const Case cases[] = {
        {nullptr, false, "1"}, {"0", false, "1"}, {"1", true, "0"}, {"7", true, "0"}};
    for (const PictureOption& o : picture_options) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(o.key) + " stored " + (c.stored ? c.stored : "(none)"));
            valid_settings(c.stored ? std::string(o.key) + "=" + c.stored + "\n" : std::string());
            open();
            EXPECT_EQ(check(o.box)->isChecked(), c.ticked);
            ASSERT_TRUE(window->saveSettings());
            EXPECT_EQ(ini_entries(ini()).at(std::string("PARAMS/") + o.key), c.ticked ? "1" : "0");
            check(o.box)->click();
            ASSERT_TRUE(window->saveSettings());
            EXPECT_EQ(ini_entries(ini()).at(std::string("PARAMS/") + o.key), c.saved);
            window.reset();
        }
    }
}

// The last check of the save (the PDF name) refuses it: the boxes' keys are not written.
TEST_F(PictureOptions, TheBoxesAreSavedAfterEveryOtherStep) {
    valid_settings("", "");
    open();
    for (const PictureOption& o : picture_options) {
        check(o.box)->click();
    }
    EXPECT_FALSE(window->saveSettings());
    const auto saved = ini_entries(ini());
    EXPECT_EQ(saved.count("PDF/dpi"), 0u);
    EXPECT_EQ(saved.count("PARAMS/keep_proportions"), 1u);
    for (const PictureOption& o : picture_options) {
        EXPECT_EQ(saved.count(std::string("PARAMS/") + o.key), 0u) << o.key;
    }
}

} // namespace
} // namespace pixavo::testing
