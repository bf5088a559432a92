// The help as the program's own viewer shows it: every picture it shows lies beside it at the size
// the page gives it, every link and every place the windows open lead into it, and it names every
// control of the settings window and of the file selection dialog by its label.
#include "help_viewer.h"
#include "locations.h"
#include "view/file_selection_dialog.h"
#include "view/information.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

namespace pixavo::testing {
namespace {

// The help as the build's distribution folder holds it, with the files beside it.
const fs::path dist_help = fs::path(PIXAVO_DIST_DIR) / suite_file::help;

QUrl help_url(const fs::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

// Calls `each` with the format of every piece of text and picture of the document.
template <class Each> void for_each_format(const QTextDocument& document, Each each) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            each(piece.fragment().charFormat(), block);
        }
    }
}

// A label as it reads on screen: mnemonics and line breaks gone, blanks collapsed.
QString shown_label(QString text) {
    text.replace("&&", "\x01");
    text.remove('&');
    text.replace('\x01', '&');
    return text.simplified();
}

class HelpFileTest : public WindowTest {
protected:
    // Shows the help in the program's own viewer, as the windows do when the desktop cannot.
    QTextBrowser* showHelp(const QUrl& url) {
        viewer = std::make_unique<HelpViewer>(url);
        viewer->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        auto* browser = viewer->findChild<QTextBrowser*>("helpText");
        EXPECT_NE(browser, nullptr);
        return browser;
    }

    // Every label of `widget`'s controls, tabs, lists and menus that the help must name.
    static std::set<QString> labels_of(const QWidget& widget) {
        std::set<QString> labels;
        auto add = [&](const QString& text) {
            if (const QString shown = shown_label(text); !shown.isEmpty()) {
                labels.insert(shown);
            }
        };
        for (const auto* button : widget.findChildren<QAbstractButton*>()) {
            add(button->text());
        }
        for (const auto* label : widget.findChildren<QLabel*>()) {
            add(label->text());
        }
        for (const auto* group : widget.findChildren<QGroupBox*>()) {
            add(group->title());
        }
        for (const auto* tabs : widget.findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                add(tabs->tabText(i));
            }
        }
        for (const auto* list : widget.findChildren<QComboBox*>()) {
            for (int i = 0; i < list->count(); ++i) {
                add(list->itemText(i));
            }
        }
        // Menu items and toolbar buttons; the toolbar's own extension button has no label.
        for (const auto* action : widget.findChildren<QAction*>()) {
            if (!action->isSeparator() && action->objectName() != "qt_toolbar_ext_button") {
                add(action->text());
            }
        }
        return labels;
    }

    void expect_named_in_help(const std::set<QString>& labels) {
        showHelp(help_url(dist_help));
        const QString help = viewer->text().simplified();
        for (const QString& label : labels) {
            EXPECT_TRUE(help.contains(label))
                << "the help does not name \"" << label.toStdString() << "\"";
        }
    }

    std::unique_ptr<HelpViewer> viewer;
};

TEST_F(HelpFileTest, ShowsEveryPictureFromBesideItAtItsOwnSize) {
    QTextBrowser* help = showHelp(help_url(dist_help));
    ASSERT_NE(help, nullptr);
    std::set<std::string> shown;
    for_each_format(*help->document(), [&](const QTextCharFormat& format, const QTextBlock&) {
        if (!format.isImageFormat()) {
            return;
        }
        const QTextImageFormat image = format.toImageFormat();
        const QString name = image.name();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.contains('/')) << "the pictures lie beside the help";
        shown.insert(name.toStdString());
        EXPECT_TRUE(fs::is_regular_file(dist_help.parent_path() / name.toStdString()));
        // The picture the viewer loaded for the page, at the size the page gives it.
        const QVariant loaded =
            help->document()->resource(QTextDocument::ImageResource, QUrl(name));
        QImage picture = qvariant_cast<QImage>(loaded);
        if (picture.isNull()) {
            picture = QImage::fromData(loaded.toByteArray());
        }
        ASSERT_FALSE(picture.isNull()) << "the viewer could not load the picture";
        EXPECT_EQ(image.width(), picture.width()) << "the page's width is the picture's own";
        EXPECT_EQ(image.height(), picture.height()) << "the page's height is the picture's own";
    });
    const std::set<std::string> copied(suite_file::help_pictures.begin(),
                                       suite_file::help_pictures.end());
    EXPECT_EQ(shown, copied) << "the pictures copied beside the help are those it shows";
}

TEST_F(HelpFileTest, EveryLinkAndEveryPlaceTheWindowsOpenLeadToAHeadingOfTheHelp) {
    QTextBrowser* help = showHelp(help_url(dist_help));
    ASSERT_NE(help, nullptr);
    std::map<QString, QString> places; // anchor name -> the text of its block
    std::set<QString> links;
    for_each_format(*help->document(), [&](const QTextCharFormat& format, const QTextBlock& block) {
        for (const QString& name : format.anchorNames()) {
            places[name] = block.text();
        }
        if (format.isAnchor() && !format.anchorHref().isEmpty()) {
            links.insert(format.anchorHref());
        }
    });
    ASSERT_FALSE(links.empty());
    for (const QString& link : links) {
        ASSERT_TRUE(link.startsWith('#'))
            << link.toStdString() << ": the help links only to itself";
        EXPECT_TRUE(places.count(link.mid(1))) << link.toStdString() << " leads nowhere";
    }

    // The places the windows open the help at, each with the heading it belongs to.
    struct Opened {
        std::string_view anchor;
        const char* heading;
    };
    for (const Opened& opened : {Opened{help_anchor::picking_files, "Picking files"}}) {
        const QString anchor =
            QString::fromLatin1(opened.anchor.data(), static_cast<qsizetype>(opened.anchor.size()));
        SCOPED_TRACE(opened.anchor);
        ASSERT_TRUE(places.count(anchor));
        EXPECT_EQ(places[anchor].trimmed().toStdString(), opened.heading);
        QUrl url = help_url(dist_help);
        url.setFragment(anchor);
        QTextBrowser* atAnchor = showHelp(url);
        EXPECT_GT(atAnchor->verticalScrollBar()->value(), 0) << "shown at its place";
    }

    // A link followed in the viewer shows its place.
    QTextBrowser* top = showHelp(help_url(dist_help));
    ASSERT_EQ(top->verticalScrollBar()->value(), 0);
    emit top->anchorClicked(QUrl("#job-log"));
    EXPECT_EQ(top->source().fragment(), "job-log");
    EXPECT_GT(top->verticalScrollBar()->value(), 0);
}

TEST_F(HelpFileTest, NamesEveryControlOfTheSettingsWindowByItsLabel) {
    open();
    const std::set<QString> labels = labels_of(*window);
    for (const char* some :
         {"Save & Quit", "Reproduce only from source root", "Y, U, V files", "RLE (Packbits)",
          "PS III", "minute(s) between each scan", "What's new ?", "Tooltips"}) {
        EXPECT_TRUE(labels.count(some)) << some << ": the labels are taken from the window";
    }
    expect_named_in_help(labels);
}

TEST_F(HelpFileTest, NamesEveryControlOfTheFileSelectionDialogByItsLabel) {
    fs::create_directories(dir / "photos");
    SelectionList picked;
    FileSelectionDialog dialog(
        FolderReading{(dir / "photos").string(), false, {}}, picked,
        [](const QUrl&, QObject&, OpenOutcome) {}, dist_help);
    dialog.stopReading();
    const std::set<QString> labels = labels_of(dialog);
    for (const char* some : {"OK", "Print list", "Grid", "Close", "Tick all", "Untick all"}) {
        EXPECT_TRUE(labels.count(some)) << some << ": the labels are taken from the dialog";
    }
    expect_named_in_help(labels);
}

} // namespace
} // namespace pixavo::testing
