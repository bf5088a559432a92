// The settings window's layout texts, its tabs and the enabling rules between its controls, as
// the user meets them by clicking.
#include "window_centring.h"
#include "window_fixture.h"

#include <QAction>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>

#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <utility>

namespace pixavo::testing {
namespace {

// Captions come back in tab order, so one list comparison checks wording, order and number of tabs
// together. The order counts: other tests here switch tabs by plain index.
QStringList tab_texts(QTabWidget* tabs) {
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i) {
        texts << tabs->tabText(i);
    }
    return texts;
}

// The position of an entry in this list is the index that choose() and the format cases use, so a
// reordered list fails where it is compared as a whole.
QStringList item_texts(QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->itemText(i);
    }
    return texts;
}

// Works for a menu and for a menu bar alike, since a bar lists its menus as actions whose text is
// the menu's title. A separator becomes "-", so its place among the entries is checked as well.
// Texts keep their "&" marks.
QStringList action_texts(QWidget* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// The window is built but not shown here: texts, fonts, icons and parents can be read from hidden
// widgets, and nothing in this test asks about visibility or focus.
TEST_F(WindowTest, ShowsItsTitleGroupsTabsButtonsAndMenus) {
    open();
    EXPECT_EQ(window->windowTitle(), "Pixavo_imgmill Monitor");
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(find<QFrame>("menuSeparator")->frameShape(), QFrame::HLine);

    auto* input = find<QGroupBox>("inputSetupGroup");
    auto* output = find<QGroupBox>("outputSetupGroup");
    EXPECT_EQ(input->title(), "Input setup");
    EXPECT_TRUE(input->font().bold());
    EXPECT_EQ(output->title(), "Output setup");
    EXPECT_FALSE(output->font().bold());
    // A child widget takes over its parent's font in Qt unless it has one of its own, so the bold
    // of the group's caption would spread to the tabs if the window did not set them back.
    EXPECT_FALSE(inputTabs()->font().bold()) << "only the caption is bold";
    EXPECT_EQ(inputTabs()->parentWidget(), input);
    EXPECT_EQ(outputTabs()->parentWidget(), output);
    // These positions are used as numbers further down: "After conversion" is input tab 2, "Misc"
    // output tab 0 and "DCX" output tab 2.
    EXPECT_EQ(tab_texts(inputTabs()),
              (QStringList{"Paths", "Behaviour", "After conversion", "Output"}));
    EXPECT_EQ(tab_texts(outputTabs()), (QStringList{"Misc", "BMP", "DCX", "GIF", "JPEG", "PDF",
                                                    "PNG", "PS", "TIFF", "WebP", "AVIF", "HEIC"}));

    const std::vector<std::pair<const char*, QString>> buttons{
        {"saveButton", "&Save && Quit"},
        {"quitButton", "&Quit"},
        {"selectFilesButton", "Select files"},
        {"launchButton", "Launch"},
        {"helpButton", "Help"},
        {"lastLogButton", "Last log"},
        {"aboutButton", "About"}};
    // text() gives the raw string: "&S" marks the S as the shortcut letter and "&&" stands for one
    // visible ampersand, so "&Save && Quit" is seen as "Save & Quit".
    for (const auto& [name, text] : buttons) {
        EXPECT_EQ(button(name)->text(), text) << name;
    }
    // The default button is the one Enter presses from a field; the test that saves with the
    // Return key depends on it.
    EXPECT_TRUE(button("saveButton")->isDefault());
    for (const char* name : {"sourceBrowseButton", "tempPathBrowseButton", "movePathBrowseButton",
                             "targetBrowseButton"}) {
        EXPECT_FALSE(button(name)->icon().isNull()) << name;
        EXPECT_EQ(button(name)->text(), "") << name;
    }

    auto* bar = find<QMenuBar>("menuBar");
    EXPECT_EQ(action_texts(bar), (QStringList{"&Pixavo", "&Misc", "&Help"}));
    EXPECT_EQ(action_texts(find<QMenu>("pixavoMenu")),
              (QStringList{"&What's new ?", "-", "&Quit"}));
    EXPECT_EQ(action_texts(find<QMenu>("miscMenu")), QStringList{"&Tooltips"});
    EXPECT_TRUE(find<QAction>("tooltipsAction")->isCheckable());
    EXPECT_EQ(action_texts(find<QMenu>("helpMenu")), (QStringList{"&Help", "&About..."}));

    // The order fixes the format numbers: BMP is 0, GIF 3, JPEG 4, TIFF 10. Entries 2 (EPS), 5
    // (JP2), 9 (TGA) and 11 (Y, U, V files) have no output tab of their own, which the format
    // cases below count on.
    EXPECT_EQ(item_texts(combo("formatCombo")),
              (QStringList{"BMP", "DCX", "EPS", "GIF", "JPEG", "JP2", "PDF", "PNG", "PS", "TGA",
                           "TIFF", "Y, U, V files", "WebP", "AVIF", "HEIC"}));
    EXPECT_EQ(item_texts(combo("tiffCompressionCombo")),
              (QStringList{"FAX 3", "FAX Group4", "JPEG", "LZW", "RLE (Packbits)", "Zip"}));
    EXPECT_EQ(item_texts(combo("psCompressionCombo")), (QStringList{"JPEG", "LZW", "RLE", "ZIP"}));
    EXPECT_EQ(item_texts(combo("psTypeCombo")),
              (QStringList{"PS", "PS II", "PS III", "EPI", "EPS", "EPT", "EPSI", "EPSF"}));

    auto* killNote = find<QLabel>("killNoteLabel");
    EXPECT_EQ(killNote->text(),
              "(To kill the process:\nopen the Pixavo_imgmill group and launch 'Kill process')");
    // The colour is read from the label's own palette, in the role a label draws its text with, so
    // the red has to be set there.
    EXPECT_EQ(killNote->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    const std::vector<std::pair<const char*, QString>> texts{
        {"recurseCheck", "Recursive search"},
        {"scanCheck", "Scan the source folder regularly"},
        {"reproduceInMoveCheck", "Reproduce the source path into the move one"},
        {"onlyFromRootCheck", "Reproduce only from source root"},
        {"reproducePathCheck", "Reproduce the source path into the target path"},
        {"reproduceFromRootCheck", "Reproduce only from source root"},
        {"keepProportionsCheck", "Keep proportions"},
        {"onlyShrinkCheck", "Only shrink larger pictures"},
        {"bmpCompressCheck", "Compress (RLE)"},
        {"gifProgressiveCheck", "Progressive display"},
        {"gifCompressCheck", "Compress"},
        {"pdfAdjoinCheck", "Produce one PDF with all the selected JPEG files"},
        {"pngProgressiveCheck", "Progressive display"},
        {"psCompressCheck", "Compress with:"},
        {"psAdjoinCheck", "Adjoin all JPEG pages in a single PS"},
        {"tiffCompressCheck", "Compress tiff files"},
        {"tiffBlackCheck", "Black && white"},
        {"moveRadio", "Move the JPEG source file to:"},
        {"deleteRadio", "Delete the JPEG source file"},
        {"nothingRadio", "Nothing particular"},
        {"bmpBlackAndWhiteRadio", "Black && white"},
        {"bmp256ColorsRadio", "256 colors"},
        {"bmp16MillionColorsRadio", "16 million colors"}};
    // Looking the widgets up as QAbstractButton lets one table hold check boxes and radio buttons
    // together.
    for (const auto& [name, text] : texts) {
        auto* widget = find<QAbstractButton>(name);
        EXPECT_EQ(widget->text(), text) << name;
    }
    const std::vector<std::pair<const char*, QString>> labels{
        {"sourceLabel", "Source path:"},
        {"tempPathLabel", "Temp path:"},
        {"waitLabel", "Wait"},
        {"scanDelayUnitLabel", "minute(s) between each scan"},
        {"formatLabel", "Output format:"},
        {"targetLabel", "Target path:"},
        {"resizeLabel", "Resize:"},
        {"sizeTimesLabel", "x"},
        {"pdfNameLabel", "File name:"},
        {"pdfDpiLabel", "DPI:"},
        {"jpegQualityLabel", "Quality: (1 to 100, empty = as the source)"},
        {"pngQualityLabel", "Quality: (best quality = lowest compression)"},
        {"psTypeLabel", "PS type:"},
        {"tiffDpiVLabel", "Vertical resolution:"},
        {"tiffDpiHLabel", "Horizontal resolution:"}};
    for (const auto& [name, text] : labels) {
        EXPECT_EQ(find<QLabel>(name)->text(), text) << name;
    }
    // The pattern is not anchored, so a check box with "epdf" or "Epdf" anywhere in its object
    // name would be counted. "pdfAdjoinCheck" is not, having no e before its "pdf".
    EXPECT_EQ(window->findChildren<QCheckBox*>(QRegularExpression("[Ee]pdf")).size(), 0);
}

// A tab bar that is too narrow for its tabs leaves some of them outside its own rectangle, to be
// scrolled to. Each tab's rectangle is therefore compared with the bar's, both in the bar's
// coordinates.
TEST_F(WindowTest, EveryTabLabelIsInView) {
    open();
    // Sets the size the layout asks for, so that the result does not hang on the size the window
    // chose for itself when it was built.
    window->resize(window->sizeHint());
    show();
    for (QTabWidget* tabs : {inputTabs(), outputTabs()}) {
        QTabBar* bar = tabs->tabBar();
        for (int i = 0; i < tabs->count(); ++i) {
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << tabs->tabText(i).toStdString();
        }
    }
}

// The frame, title bar included, has its real size and place only once the window is on the
// screen, so show() comes before the measuring. The middle is that of the screen's whole geometry,
// not of the area left free by panels.
TEST_F(WindowTest, OpensInTheMiddleOfTheScreen) {
    open();
    show();
    const QRect screen = window->screen()->geometry();
    EXPECT_EQ(window->frameGeometry().topLeft(),
              centred_position(screen, window->frameGeometry().size()));
}

// In a window made small (a small screen), the Tab key goes from control to control, never
// stopping on a tab's view, and scrolls each control it reaches in a tab's panel into sight.
TEST_F(WindowTest, TheTabKeyScrollsEachControlIntoSightInASmallWindow) {
    open();
    show();
    window->resize(620, 340);
    QApplication::processEvents();
    // A window with a larger minimum size would stay larger than asked, and the checks below would
    // then pass without any scrolling. Stopping here keeps them meaningful.
    ASSERT_EQ(window->size(), QSize(620, 340));
    // Two pairs of panels: Paths with Misc (0, 0), then After conversion with TIFF (2, 8).
    for (const auto& [input, output] : {std::pair{0, 0}, std::pair{2, 8}}) {
        inputTabs()->setCurrentIndex(input);
        outputTabs()->setCurrentIndex(output);
        QApplication::processEvents();
        // A set, so that a control counts once even when the Tab key comes round to it again
        // within the 40 presses.
        std::set<QWidget*> reached;
        for (int press = 0; press < 40; ++press) {
            // The key goes to whichever widget has the focus now, as from a real keyboard. The
            // focus has to be read again afterwards, since the press is meant to move it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            SCOPED_TRACE(focused->objectName().toStdString());
            EXPECT_EQ(qobject_cast<QScrollArea*>(focused), nullptr) << "a view took the focus";
            // Buttons outside the tabs take their turn in the focus order too, but they are in no
            // scrolling panel. Only descendants of the two panels now showing are measured, at
            // whatever depth they sit.
            const bool inPanel = inputTabs()->currentWidget()->isAncestorOf(focused) ||
                                 outputTabs()->currentWidget()->isAncestorOf(focused);
            if (inPanel) {
                reached.insert(focused);
                // The visible region is in the control's own coordinates. A top of 0 together with
                // the full height means nothing is cut off above or below, and a left of 0 means
                // its beginning is in sight. The right edge is not compared, so a wide control may
                // run on past the view.
                const QRect seen = focused->visibleRegion().boundingRect();
                EXPECT_EQ(seen.top(), 0);
                EXPECT_EQ(seen.height(), focused->height());
                EXPECT_EQ(seen.left(), 0);
            }
        }
        // Without a minimum the loop could pass with the focus going round the outer buttons
        // alone, never measuring a panel.
        EXPECT_GE(reached.size(), 6u) << "the Tab key went through the panels shown";
    }
}

// The fixture's helpers find controls by object name, so a nameless one could not be reached by a
// test. Buttons, fields, lists and labels are checked; plain containers are passed over.
TEST_F(WindowTest, EveryControlHasAName) {
    open();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
            qobject_cast<QComboBox*>(widget) || qobject_cast<QLabel*>(widget)) {
            if (widget->parent() && qobject_cast<QComboBox*>(widget->parent())) {
                continue; // the line edit inside an editable list
            }
            // A tab bar makes scroll arrows for itself. They are buttons and so pass the test of
            // kinds above, but they belong to Qt rather than to the window's own controls.
            if (widget->inherits("QTabBar") || widget->parentWidget()->inherits("QTabBar")) {
                continue;
            }
            EXPECT_FALSE(widget->objectName().isEmpty()) << widget->metaObject()->className();
        }
    }
}

// The settings have to be written before open(), because the window reads them while it is being
// built. The tips are compared in full, so a line break moved or lost fails too.
TEST_F(WindowTest, TooltipsShowWhenSavedOnWithLineBreaks) {
    settings("[MISC]\ntooltips=1\n");
    open();
    EXPECT_EQ(button("saveButton")->toolTip(), "Quit and save the parameters");
    EXPECT_EQ(button("quitButton")->toolTip(), "Quit without saving the parameters");
    EXPECT_EQ(button("selectFilesButton")->toolTip(),
              "Select one or more files from the folder\nTo convert all the selected folder just "
              "click 'Launch'");
    EXPECT_EQ(button("launchButton")->toolTip(), "Launch the conversion process");
    EXPECT_EQ(button("lastLogButton")->toolTip(), "Display the last log file, if any");
    EXPECT_EQ(edit("movePathEdit")->toolTip(),
              "When converted, the JPEG files will be moved to that path");
    EXPECT_EQ(check("reproduceInMoveCheck")->toolTip(),
              "The JPEG source path will be reproduced in the move path\nie:\nif the source file "
              "is c:\\jpeg\\test.jpg\nand the move path is  d:\\converted\nthe JPEG file will be "
              "moved to d:\\converted\\jpeg\\test.jpg");
    // Differs from the tip before it in what is repeated: there the folder jpeg of the source path
    // comes back under the move path, here the source path itself is dropped and only day2/evening
    // is kept.
    EXPECT_EQ(check("onlyFromSourceCheck")->toolTip(),
              "Only the folders below the source path are reproduced in the\nmove path, as they "
              "are\nie:\nif the source path is /home/ann/trip,\nthe source file "
              "/home/ann/trip/day2/evening/c.jpg\nand the move path /home/ann/done\nthe JPEG file "
              "will be moved to /home/ann/done/day2/evening/c.jpg\nA file outside the source path "
              "goes to the move path itself");
    EXPECT_EQ(check("reproduceFromSourceCheck")->toolTip(),
              "Only the folders below the source path are reproduced in the\ntarget path, as they "
              "are\nie:\nif the source path is /home/ann/trip,\nthe source file "
              "/home/ann/trip/day2/evening/c.jpg\nand the target path /home/ann/web\nthe new file "
              "will be /home/ann/web/day2/evening/c.png (for PNG)\nA file outside the source path "
              "goes to the target path itself");
    EXPECT_EQ(check("onlyShrinkCheck")->toolTip(),
              "Pictures already smaller than the size keep their own size\ninstead of being "
              "enlarged; larger ones are shrunk as usual.\nWithout 'Keep proportions', no side "
              "is made longer than it is");
    EXPECT_EQ(edit("jpegQualityEdit")->toolTip(),
              "Quality of the JPEG files written, from 1 (smallest files)\nto 100 (best "
              "pictures); 75 to 85 suits web pages.\nEmpty: each file keeps the quality of its "
              "source photo.\nA number outside 1 to 100 is refused when saving");
}

// Goes through both directions, off to on and on to off, each time checking that the mark changes
// at once while the tips stay as they were when the window was built.
TEST_F(WindowTest, TooltipToggleChangesTheMarkNowAndTheTipsAfterASave) {
    // Saving refuses an empty source, so source and target are given the test's own folder, which
    // exists.
    settings("[FOLDERS]\nsource=" + dir.path().string() + "\ntarget=" + dir.path().string() +
             "\n[PDF]\nname=all\n");
    open();
    QAction* toggle = find<QAction>("tooltipsAction");
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(button("saveButton")->toolTip(), "") << "the tips wait for the next opening";
    // The rest of the test reads what this save wrote, so it stops here if the save is refused.
    ASSERT_TRUE(window->saveSettings());
    // Indexing the map gives an empty string for a key that is not in the file, so a missing key
    // shows up as "" against "1" instead of ending the test.
    EXPECT_EQ(ini_entries(ini())["MISC/tooltips"], "1");

    // A second open() replaces the window by a new one built from the saved file. The action held
    // in toggle went with the old window, which is why it is looked up again below.
    open();
    EXPECT_TRUE(find<QAction>("tooltipsAction")->isChecked());
    EXPECT_EQ(button("saveButton")->toolTip(), "Quit and save the parameters");
    find<QAction>("tooltipsAction")->trigger();
    EXPECT_FALSE(find<QAction>("tooltipsAction")->isChecked());
    // The tips were on when this window was built and remain, although the mark is now off and "0"
    // is what gets saved.
    EXPECT_EQ(button("saveButton")->toolTip(), "Quit and save the parameters");
    ASSERT_TRUE(window->saveSettings());
    EXPECT_EQ(ini_entries(ini())["MISC/tooltips"], "0");
}

// Tabs are changed here by clicking on the tab bar itself. tabRect() answers in the bar's
// coordinates, the same ones mouseClick() takes for the widget it is given, so the centre of a tab
// can be passed on as it is.
TEST_F(WindowTest, TabsShowTheirPanelsAndKeepTheirValues) {
    open();
    show();
    QTest::mouseClick(inputTabs()->tabBar(), Qt::LeftButton, {},
                      inputTabs()->tabBar()->tabRect(2).center());
    EXPECT_EQ(inputTabs()->currentIndex(), 2);
    // isVisible() is true only when the window and every parent are shown, so it tells which tab
    // is in front. A control on another tab answers false even though it exists and can still be
    // found by name.
    EXPECT_TRUE(radio("moveRadio")->isVisible());
    EXPECT_FALSE(edit("sourceEdit")->isVisible());
    EXPECT_FALSE(check("scanCheck")->isVisible());
    QTest::mouseClick(outputTabs()->tabBar(), Qt::LeftButton, {},
                      outputTabs()->tabBar()->tabRect(output_tab::png).center());
    EXPECT_EQ(outputTabs()->currentIndex(), output_tab::png);
    EXPECT_TRUE(edit("pngQualityEdit")->isVisible());
    EXPECT_FALSE(edit("targetEdit")->isVisible());
    type(edit("pngQualityEdit"), "40");
    // Going to Misc and back shows that the typed text survives its tab being hidden.
    outputTabs()->setCurrentIndex(0);
    outputTabs()->setCurrentIndex(output_tab::png);
    EXPECT_EQ(edit("pngQualityEdit")->text(), "40");
}

// The only-shrink box sits beside the size on the Misc tab.
TEST_F(WindowTest, MiscHoldsTheOnlyShrinkBoxBesideTheSize) {
    open();
    show();
    EXPECT_TRUE(check("onlyShrinkCheck")->isVisible());
    // Sharing a parent with the width field is what places the box in the same panel; visibility
    // alone would only tell that it is on the same tab.
    EXPECT_EQ(check("onlyShrinkCheck")->parentWidget(), edit("widthEdit")->parentWidget());
    outputTabs()->setCurrentIndex(1);
    EXPECT_FALSE(check("onlyShrinkCheck")->isVisible());
}

// The JPEG format brings its tab with the quality field into view.
TEST_F(WindowTest, JpegBringsItsQualityTabIntoView) {
    open();
    show();
    EXPECT_FALSE(edit("jpegQualityEdit")->isVisible());
    // choose() first sets the entry above, then presses Down: for JPEG, entry 4, it sets 3 and the
    // key moves to 4. The last step has to be a key, because QComboBox sends its activated signal
    // for a user's choice and not for setCurrentIndex().
    choose(combo("formatCombo"), format::jpeg);
    EXPECT_EQ(outputTabs()->currentIndex(), output_tab::jpeg);
    EXPECT_EQ(outputTabs()->tabText(output_tab::jpeg), "JPEG");
    EXPECT_TRUE(edit("jpegQualityEdit")->isVisible());
    EXPECT_FALSE(edit("targetEdit")->isVisible());
    // The letters are dropped one by one as they are typed, so "x8a5" leaves "85".
    type(edit("jpegQualityEdit"), "x8a5");
    EXPECT_EQ(edit("jpegQualityEdit")->text(), "85") << "digits only";
}

// WebP, AVIF and HEIC bring their tabs into view, with a quality field that takes digits only, a
// tooltip that says what it does, and WebP's lossless box.
TEST_F(WindowTest, WebpAvifAndHeicShowTheirOptionsOnTheirTabs) {
    // Tips are off unless the settings turn them on, and the tip of each quality field is read
    // below.
    settings("[MISC]\ntooltips=1\n");
    open();
    show();
    const struct {
        int format;
        int tab;
        const char* title;
        const char* field;
    } cases[] = {
        {format::webp, output_tab::webp, "WebP", "webpQualityEdit"},
        {format::avif, output_tab::avif, "AVIF", "avifQualityEdit"},
        {format::heic, output_tab::heic, "HEIC", "heicQualityEdit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Holds for every round because the tab in front is still the one from the round before:
        // Misc for WebP, the WebP tab for AVIF, the AVIF tab for HEIC.
        EXPECT_FALSE(edit(c.field)->isVisible());
        choose(combo("formatCombo"), c.format);
        EXPECT_EQ(outputTabs()->currentIndex(), c.tab);
        EXPECT_EQ(outputTabs()->tabText(c.tab), c.title);
        EXPECT_TRUE(edit(c.field)->isVisible());
        EXPECT_TRUE(edit(c.field)->toolTip().contains("from 1 (smallest files)"));
        EXPECT_TRUE(edit(c.field)->toolTip().contains("refused when saving"));
        type(edit(c.field), "x6a0");
        EXPECT_EQ(edit(c.field)->text(), "60") << "digits only";
        // The box lives on the WebP tab, so it has to show in the first round and be hidden in the
        // other two.
        EXPECT_EQ(check("webpLosslessCheck")->isVisible(), c.format == format::webp);
    }
    // By now the HEIC tab is in front; text and tip can be read from the hidden box all the same.
    EXPECT_EQ(check("webpLosslessCheck")->text(), "Lossless (every pixel kept)");
    EXPECT_FALSE(check("webpLosslessCheck")->toolTip().isEmpty());
}

// One entry of the format list, by its index, with the output tab that choosing it should bring to
// the front.
struct FormatCase {
    int format;
    std::optional<int> tab; // none: the tab stays where it was
};

// GoogleTest finds this function through the type's namespace and uses it when it names a case in
// its messages; otherwise it would print the bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << "format " << c.format;
}

// WindowTest is already a GoogleTest fixture, so the parameter is added through
// WithParamInterface. TestWithParam would bring in a second Test base.
class FormatChoice : public WindowTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatChoice, BringsItsTabIntoView) {
    open();
    show();
    // Two starting tabs tell "stays where it was" from "goes to a fixed tab": EPS, which has no
    // tab, has to end on 0 from 0 and on 3 from 3. They also keep a format whose own tab happens
    // to be the starting one from passing on that alone.
    for (int start : {0, 3}) {
        outputTabs()->setCurrentIndex(start);
        // The second round picks the same format again. It still counts as a new choice, since
        // choose() moves to a neighbouring entry first: for BMP, entry 0, it sets 1 and presses
        // Up.
        choose(combo("formatCombo"), GetParam().format);
        EXPECT_EQ(outputTabs()->currentIndex(), GetParam().tab.value_or(start)) << "from " << start;
    }
}

// One case for each of the 15 entries of the list, in its order. An entry added to the list needs
// its case here.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormatChoice,
    ::testing::Values(FormatCase{0, output_tab::bmp}, FormatCase{1, output_tab::dcx},
                      FormatCase{2, std::nullopt}, FormatCase{3, output_tab::gif},
                      FormatCase{4, output_tab::jpeg}, FormatCase{5, std::nullopt},
                      FormatCase{6, output_tab::pdf}, FormatCase{7, output_tab::png},
                      FormatCase{8, output_tab::ps}, FormatCase{9, std::nullopt},
                      FormatCase{10, output_tab::tiff}, FormatCase{11, std::nullopt},
                      FormatCase{format::webp, output_tab::webp},
                      FormatCase{format::avif, output_tab::avif},
                      FormatCase{format::heic, output_tab::heic}));

// Typing an entry's name in the format field is no choice of that entry: neither while typing nor
// when the field is left, however it is left; the field then shows the selected entry again.
struct LeaveCase {
    // Becomes the last part of the test's name, for which GoogleTest takes letters, digits and
    // underscores only, each name once.
    const char* name;
    // Is given the fixture besides the format list, so that a way of leaving can use other
    // controls of the window, as the click on the source field does.
    std::function<void(WindowTest&, QComboBox*)> leave;
};

class TypedFormat : public WindowTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(TypedFormat, SelectsNothingAndChangesNoTab) {
    open();
    show();
    QComboBox* format = combo("formatCombo");
    choose(format, 3); // GIF
    // Choosing GIF has brought its tab to the front. Going back to Misc makes a later change
    // visible, whether it were to PDF for the typed text or to GIF for the entry still selected.
    outputTabs()->setCurrentIndex(0);
    format->setFocus();
    // With the old text selected, the typed letters replace it, and the field reads exactly like
    // the list's own entry "PDF".
    format->lineEdit()->selectAll();
    QTest::keyClicks(format->lineEdit(), "PDF");
    EXPECT_EQ(outputTabs()->currentIndex(), 0) << "while typing";
    GetParam().leave(*this, format);
    // Lets anything the window has put off until the event loop runs happen before the state is
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(outputTabs()->currentIndex(), 0);
    EXPECT_EQ(format->currentIndex(), 3);
    EXPECT_EQ(format->currentText(), "GIF");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TypedFormat,
    ::testing::Values(
        LeaveCase{"Tab", [](WindowTest&, QComboBox* f) { QTest::keyClick(f, Qt::Key_Tab); }},
        LeaveCase{"ClickElsewhere",
                  [](WindowTest& t, QComboBox*) {
                      // The source field is on the Paths tab, which has to be in front for the
                      // click to land on a visible field.
                      t.inputTabs()->setCurrentIndex(0);
                      QTest::mouseClick(t.edit("sourceEdit"), Qt::LeftButton);
                  }},
        // Enter goes on to the window's default button, whose save refuses the empty source.
        LeaveCase{"Enter", [](WindowTest&, QComboBox* f) { QTest::keyClick(f, Qt::Key_Return); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The box is a single widget that appears on whichever of the two tabs is in front, its text
// naming that tab's format. The tick therefore carries over from one to the other.
TEST_F(WindowTest, DcxAndTiffShareOneAdjoinBox) {
    open();
    show();
    QCheckBox* adjoin = check("adjoinCheck");
    choose(combo("formatCombo"), 1);
    EXPECT_EQ(outputTabs()->currentIndex(), 2);
    EXPECT_TRUE(adjoin->isVisible());
    EXPECT_EQ(adjoin->text(), "Adjoin all JPEG pages in a single multi-file DCX");
    click(adjoin);
    EXPECT_TRUE(adjoin->isChecked());

    choose(combo("formatCombo"), 10);
    EXPECT_EQ(outputTabs()->currentIndex(), output_tab::tiff);
    EXPECT_EQ(check("adjoinCheck"), adjoin) << "one control";
    EXPECT_TRUE(adjoin->isVisible());
    EXPECT_TRUE(adjoin->isChecked());
    EXPECT_EQ(adjoin->text(), "Adjoin all JPEG pages in a single multi-file TIFF");
    // find() returns the first match only, so a second box of the same name would go unnoticed
    // without this count.
    EXPECT_EQ(window->findChildren<QCheckBox*>("adjoinCheck").size(), 1);

    // The tab is changed without choosing a format: the list still says TIFF, yet the box reads
    // DCX. Its text follows the tab in front, not the selected format.
    outputTabs()->setCurrentIndex(2);
    EXPECT_TRUE(adjoin->isVisible());
    EXPECT_EQ(adjoin->text(), "Adjoin all JPEG pages in a single multi-file DCX");
    outputTabs()->setCurrentIndex(0);
    EXPECT_FALSE(adjoin->isVisible());
}

// The root box is enabled only while the move option is chosen and the reproduce box is ticked.
// Move with no tick, delete with a tick, and nothing without one all leave it disabled; move with
// a tick enables it.
TEST_F(WindowTest, MoveOptionEnablesItsFolderAndBoxes) {
    settings("[PARAMS]\nmove=1\nreproduce_path_in_move=0\n");
    open();
    show();
    // A hidden widget cannot take the focus, and the focus is checked below, so the panel has to
    // be in front before the clicks.
    inputTabs()->setCurrentIndex(2);
    QCheckBox* reproduce = check("reproduceInMoveCheck");
    QCheckBox* fromRoot = check("onlyFromRootCheck");
    QLineEdit* movePath = edit("movePathEdit");
    EXPECT_TRUE(reproduce->isEnabled());
    EXPECT_FALSE(fromRoot->isEnabled());

    click(reproduce);
    EXPECT_TRUE(fromRoot->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), fromRoot);

    click(radio("deleteRadio"));
    EXPECT_FALSE(movePath->isEnabled());
    EXPECT_FALSE(reproduce->isEnabled());
    EXPECT_FALSE(fromRoot->isEnabled());
    // The browse button stays usable while the path field beside it is disabled.
    EXPECT_TRUE(button("movePathBrowseButton")->isEnabled());

    // Choosing the move option again brings back the root box as the reproduce box left it, and
    // the focus goes to the path field, not to the boxes.
    click(radio("moveRadio"));
    EXPECT_TRUE(movePath->isEnabled());
    EXPECT_TRUE(reproduce->isEnabled());
    EXPECT_TRUE(fromRoot->isEnabled()) << "the box was last ticked";
    EXPECT_EQ(QApplication::focusWidget(), movePath);

    click(reproduce); // unticked
    EXPECT_FALSE(fromRoot->isEnabled());
    click(radio("nothingRadio"));
    EXPECT_FALSE(movePath->isEnabled());
    click(radio("moveRadio"));
    EXPECT_TRUE(reproduce->isEnabled());
    EXPECT_FALSE(fromRoot->isEnabled()) << "the box was last unticked";
}

// The reproduce flag comes from the file here and has not been clicked in this window. It has to
// count just like a tick made by hand once the move option is chosen.
TEST_F(WindowTest, MoveOptionFollowsTheLoadedReproduceFlag) {
    settings("[PARAMS]\nmove=0\nreproduce_path_in_move=1\n");
    open();
    show();
    inputTabs()->setCurrentIndex(2);
    EXPECT_FALSE(check("onlyFromRootCheck")->isEnabled());
    click(radio("moveRadio"));
    EXPECT_TRUE(check("onlyFromRootCheck")->isEnabled());
}

// The box that repeats the folders below the source path sits beside the "only from source root"
// box of its panel, follows the same enabling rule, and the two are never ticked together.
TEST_F(WindowTest, FoldersBelowTheSourceBoxesFollowTheReproduceBoxes) {
    settings("[PARAMS]\nmove=1\nreproduce_path_in_move=0\n");
    open();
    show();
    outputTabs()->setCurrentIndex(0);
    QCheckBox* reproduce = check("reproducePathCheck");
    QCheckBox* fromRoot = check("reproduceFromRootCheck");
    QCheckBox* fromSource = check("reproduceFromSourceCheck");
    EXPECT_EQ(fromSource->text(), "Only the folders below the source path");
    EXPECT_EQ(fromSource->parentWidget(), fromRoot->parentWidget());
    EXPECT_EQ(fromSource->y(), fromRoot->y()) << "side by side";
    // Starting to the right of the first box's far edge rules out an overlap, which the equal
    // height alone would not.
    EXPECT_GT(fromSource->x(), fromRoot->x() + fromRoot->width());
    EXPECT_FALSE(fromSource->isEnabled());
    click(reproduce);
    EXPECT_TRUE(fromSource->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), fromRoot) << "the focus goes to the first box";
    // Both boxes are clicked in turn, then the first one again, so each is seen to take the tick
    // away from the other.
    click(fromRoot);
    click(fromSource);
    EXPECT_TRUE(fromSource->isChecked());
    EXPECT_FALSE(fromRoot->isChecked()) << "one of the two at most";
    click(fromRoot);
    EXPECT_TRUE(fromRoot->isChecked());
    EXPECT_FALSE(fromSource->isChecked());
    click(fromSource);
    // Disabling takes no tick away, so the choice is there again when the reproduce box is ticked
    // later.
    click(reproduce); // unticked
    EXPECT_FALSE(fromSource->isEnabled());
    EXPECT_TRUE(fromSource->isChecked()) << "a disabled box keeps its tick";

    // The same rules in the move panel, where the move option is a second condition: both it and
    // the reproduce box have to be on.
    inputTabs()->setCurrentIndex(2);
    QCheckBox* inMove = check("reproduceInMoveCheck");
    QCheckBox* moveFromRoot = check("onlyFromRootCheck");
    QCheckBox* moveFromSource = check("onlyFromSourceCheck");
    EXPECT_EQ(moveFromSource->text(), "Only the folders below the source path");
    EXPECT_EQ(moveFromSource->y(), moveFromRoot->y());
    EXPECT_GT(moveFromSource->x(), moveFromRoot->x() + moveFromRoot->width());
    EXPECT_FALSE(moveFromSource->isEnabled());
    click(inMove);
    EXPECT_TRUE(moveFromSource->isEnabled());
    click(moveFromSource);
    click(moveFromRoot);
    EXPECT_FALSE(moveFromSource->isChecked());
    click(moveFromSource);
    EXPECT_FALSE(moveFromRoot->isChecked());
    click(radio("deleteRadio"));
    EXPECT_FALSE(moveFromSource->isEnabled());
    click(radio("moveRadio"));
    EXPECT_TRUE(moveFromSource->isEnabled()) << "the reproduce box was last ticked";
    click(inMove); // unticked
    EXPECT_FALSE(moveFromSource->isEnabled());
    click(radio("nothingRadio"));
    click(radio("moveRadio"));
    EXPECT_FALSE(moveFromSource->isEnabled()) << "the reproduce box was last unticked";
    // The tick has lasted through the delete and nothing options and the unticking of the
    // reproduce box, though the box was disabled each time.
    EXPECT_TRUE(moveFromSource->isChecked());
}

// The tick of each box comes from its own key, while its being enabled comes from the keys it
// depends on. In the second case both are ticked but disabled for different reasons: the target
// box because reproduce_path is 0, the move box because move is 0. In the third their own keys are
// absent and both start unticked.
TEST_F(WindowTest, FoldersBelowTheSourceBoxesShowTheLoadedKeys) {
    struct Case {
        const char* params;
        // One expected pair serves both boxes, so the lines of a case have to put the target and
        // the move panel in the same state.
        bool ticked;
        bool enabled;
    };
    const Case cases[] = {
        {"move=1\nreproduce_path_in_move=1\nonly_from_source=1\nreproduce_path=1\n"
         "reproduce_path_from_source=1\n",
         true, true},
        {"move=0\nreproduce_path_in_move=1\nonly_from_source=1\nreproduce_path=0\n"
         "reproduce_path_from_source=1\n",
         true, false},
        {"move=1\nreproduce_path_in_move=1\nreproduce_path=1\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        settings(std::string("[PARAMS]\n") + c.params);
        // Every round needs a window of its own, since the file is read only while the window is
        // built. It need not be shown: ticks and enabling can be read from hidden boxes.
        open();
        for (const char* name : {"reproduceFromSourceCheck", "onlyFromSourceCheck"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(check(name)->isChecked(), c.ticked);
            EXPECT_EQ(check(name)->isEnabled(), c.enabled);
        }
    }
}

// Each box here governs the controls that depend on it, and each tab is brought to the front
// before its boxes are clicked. Ticking the scan box or the reproduce box also moves the focus to
// the control it has just enabled.
TEST_F(WindowTest, ScanAndCheckBoxRules) {
    open();
    show();
    inputTabs()->setCurrentIndex(1);
    QLineEdit* delay = edit("scanDelayEdit");
    EXPECT_FALSE(delay->isEnabled());
    click(check("scanCheck"));
    EXPECT_TRUE(delay->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), delay);
    click(check("scanCheck"));
    EXPECT_FALSE(delay->isEnabled());

    outputTabs()->setCurrentIndex(output_tab::tiff);
    QComboBox* compression = combo("tiffCompressionCombo");
    EXPECT_FALSE(compression->isEnabled());
    click(check("tiffCompressCheck"));
    EXPECT_TRUE(compression->isEnabled());
    click(check("tiffCompressCheck"));
    EXPECT_FALSE(compression->isEnabled());

    outputTabs()->setCurrentIndex(0);
    QCheckBox* fromRoot = check("reproduceFromRootCheck");
    click(check("reproducePathCheck"));
    EXPECT_TRUE(fromRoot->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), fromRoot);
    click(fromRoot);
    click(check("reproducePathCheck"));
    EXPECT_FALSE(fromRoot->isEnabled());
    EXPECT_TRUE(fromRoot->isChecked()) << "a disabled box keeps its tick";

    outputTabs()->setCurrentIndex(output_tab::ps);
    click(check("psCompressCheck"));
    EXPECT_TRUE(combo("psCompressionCombo")->isEnabled());
    outputTabs()->setCurrentIndex(output_tab::pdf);
    click(check("pdfAdjoinCheck"));
    EXPECT_TRUE(edit("pdfNameEdit")->isEnabled());
    EXPECT_TRUE(edit("pdfDpiEdit")->isEnabled());
}

// The fixture plays the folder browser: it notes the title it was opened with and answers with
// pickedFolder, where an empty answer stands for Cancel.
TEST_F(WindowTest, BrowseButtonsPutTheChosenFolderInTheirFields) {
    open();
    const std::vector<std::tuple<const char*, const char*, QString>> browsers{
        {"sourceBrowseButton", "sourceEdit", "Select the JPEG source folder:"},
        {"tempPathBrowseButton", "tempPathEdit", "Select the Temp path:"},
        {"movePathBrowseButton", "movePathEdit", "Select the 'move to' folder:"},
        {"targetBrowseButton", "targetEdit", "Select the target folder:"}};
    for (const auto& [buttonName, fieldName, title] : browsers) {
        // Text already in the field shows that a chosen folder replaces it rather than being added
        // to it.
        edit(fieldName)->setText("typed");
        pickedFolder = "/chosen/folder";
        button(buttonName)->click();
        EXPECT_EQ(browserTitles.back(), title);
        EXPECT_EQ(edit(fieldName)->text(), "/chosen/folder");
        pickedFolder.clear(); // Cancel
        button(buttonName)->click();
        // After Cancel the field keeps the folder from the first click; an empty answer must not
        // clear it.
        EXPECT_EQ(edit(fieldName)->text(), "/chosen/folder");
    }
    // Four buttons clicked twice each: the cancelled rounds opened the browser as well, so the
    // unchanged fields are not due to a click that did nothing.
    EXPECT_EQ(browserTitles.size(), 8u);
}

// Tries the four ways out that save nothing: Escape, the Quit button, the menu's Quit and closing
// the window. Each closes its window for good, so the next one starts from a fresh open().
TEST_F(WindowTest, EscapeAndQuitCloseWithoutSaving) {
    settings("[FOLDERS]\nsource=/a\n");
    const std::string before = read_file(ini());
    open();
    show();
    edit("sourceEdit")->setText("/changed");
    // The field does not use Escape itself, so the key goes on to the dialog, which is closed as
    // rejected.
    QTest::keyClick(edit("sourceEdit"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_EQ(read_file(ini()), before);

    open();
    show();
    button("quitButton")->click();
    EXPECT_FALSE(window->isVisible());

    open();
    show();
    find<QAction>("quitAction")->trigger();
    EXPECT_FALSE(window->isVisible());

    open();
    show();
    window->close();
    EXPECT_EQ(window->result(), QDialog::Rejected);
    // One comparison covers the three windows opened since the last one, as none of them may write
    // to the file.
    EXPECT_EQ(read_file(ini()), before);
    // No question was asked on the way out, not even in the first window, where the source had
    // been changed.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WindowTest, EnterSavesAndQuits) {
    settings("[FOLDERS]\nsource=" + dir.path().string() + "\ntarget=" + dir.path().string() +
             "\n[PDF]\nname=all\n");
    open();
    show();
    edit("sourceEdit")->setFocus();
    // A line edit lets Return go on to the dialog, which presses its default button, Save and
    // Quit.
    QTest::keyClick(edit("sourceEdit"), Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    // The settings written above hold no dpi, so finding 72 in the file shows that the window
    // saved and filled in its own value.
    EXPECT_EQ(ini_entries(ini())["PDF/dpi"], "72");
}

TEST_F(WindowTest, SelectFilesEmptiesTheSelection) {
    open();
    // selection() gives access to the window's own list, so the test can fill it as an earlier
    // selection would have.
    window->selection().assign({"/a.jpg", "/b.jpg"});
    int requests = 0;
    // The window asks for the file selection by a signal. The test connects only a counter to it,
    // so nothing here fills the list again and it can be checked as emptied.
    QObject::connect(window.get(), &SettingsWindow::fileSelectionRequested, [&] { ++requests; });
    button("selectFilesButton")->click();
    EXPECT_TRUE(window->selection().empty());
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
} // namespace pixavo::testing
