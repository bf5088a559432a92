// Centring a window for the size and frame it is shown with: a dialog with a menu bar, a toolbar
// and a list, centred before it is shown, from its own show event, after its contents grew, with
// a size the program gave it, and once it is already on the screen.
#include "window_centring.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pixavo {
namespace {

class ListDialog final : public QDialog {
public:
    explicit ListDialog(bool centre_when_shown) : centre_when_shown_(centre_when_shown) {
        layout_ = new QVBoxLayout(this);
        auto* menus = new QMenuBar(this);
        menus->addMenu("&File")->addAction("&Print...");
        menus->addMenu("&Help")->addAction("&About");
        layout_->setMenuBar(menus);
        auto* tools = new QToolBar(this);
        tools->addAction("Tick all");
        tools->addAction("Untick all");
        layout_->addWidget(tools);
        auto* list = new QListWidget(this);
        for (int row = 0; row < 40; ++row) {
            list->addItem(QString("picture %1 of a long walk along the river.jpg").arg(row));
        }
        layout_->addWidget(list);
        add_note();
    }

    // More contents, so that the dialog's size grows.
    void add_note() {
        auto* note = new QLabel("The ticked pictures are converted when the list is closed with "
                                "OK; the others stay where they are.",
                                this);
        note->setWordWrap(true);
        note->setMinimumWidth(520);
        layout_->addWidget(note);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        if (centre_when_shown_ && !event->spontaneous()) {
            centre_when_settled(*this);
        }
    }

private:
    QVBoxLayout* layout_ = nullptr;
    bool centre_when_shown_ = false;
};

QPoint centred(const QWidget& window) {
    return centred_position(window.screen()->geometry(), window.frameGeometry().size());
}

// Shown, settled, and in the middle of the screen for the frame it has there.
void expect_centred_on_screen(QWidget& window) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    static_cast<void>(
        QTest::qWaitFor([&] { return window.frameGeometry().topLeft() == centred(window); }));
    EXPECT_EQ(window.frameGeometry().topLeft(), centred(window));
}

TEST(CentreWhenSettled, CentresADialogForTheSizeAndFrameItIsShownWith) {
    struct Case {
        const char* name;
        bool from_show_event;
        std::function<void(ListDialog&)> before_show; // runs before the dialog is shown
    };
    const std::vector<Case> cases = {
        {"before show", false, [](ListDialog& dialog) { centre_when_settled(dialog); }},
        {"from its show event", true, [](ListDialog&) {}},
        {"contents grow after the call", false,
         [](ListDialog& dialog) {
             centre_when_settled(dialog);
             dialog.add_note();
             dialog.add_note();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListDialog dialog(c.from_show_event);
        c.before_show(dialog);
        dialog.show();
        expect_centred_on_screen(dialog);

        // Once on the screen, the window's later changes are not undone.
        const QPoint settled = dialog.frameGeometry().topLeft();
        dialog.resize(dialog.size() + QSize(90, 70));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.frameGeometry().topLeft(), settled);
    }
}

TEST(CentreWhenSettled, PlacesAWindowNotYetShownForTheSizeShowingGivesIt) {
    // So the window appears in its place, not first elsewhere.
    ListDialog dialog(false);
    centre_when_settled(dialog);
    const QRect placed = dialog.frameGeometry();
    EXPECT_EQ(placed.topLeft(), centred_position(dialog.screen()->geometry(), placed.size()));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.size(), placed.size());
}

TEST(CentreWhenSettled, KeepsTheSizeTheProgramGave) {
    ListDialog dialog(false);
    dialog.resize(610, 430);
    centre_when_settled(dialog);
    dialog.show();
    expect_centred_on_screen(dialog);
    EXPECT_EQ(dialog.size(), QSize(610, 430));
}

TEST(CentreWhenSettled, CentresAWindowAlreadyOnTheScreenAtOnce) {
    ListDialog dialog(false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.move(0, 0);
    const QSize size = dialog.size();
    centre_when_settled(dialog);
    EXPECT_EQ(dialog.frameGeometry().topLeft(), centred(dialog));
    EXPECT_EQ(dialog.size(), size);
}

TEST(PlacedPosition, CentresOnTheScreenAndKeepsTheFrameWithinTheAvailableArea) {
    struct Case {
        const char* name;
        QRect screen;
        QRect available;
        QSize frame;
        QPoint expected;
    };
    const QRect screen(0, 0, 1366, 768);
    const std::vector<Case> cases = {
        {"fits: centred on the screen", screen, screen, QSize(667, 496), QPoint(349, 136)},
        {"fits beside a panel at the top: still centred", screen, QRect(0, 32, 1366, 736),
         QSize(667, 496), QPoint(349, 136)},
        {"a tall panel at the top: moved down below it", screen, QRect(0, 200, 1366, 568),
         QSize(667, 496), QPoint(349, 200)},
        {"a dock at the right: moved left of it", screen, QRect(0, 0, 900, 768), QSize(667, 496),
         QPoint(233, 136)},
        {"taller than the area: at its top", screen, QRect(0, 24, 1366, 744), QSize(669, 992),
         QPoint(348, 24)},
        {"wider and taller than the area: at its top-left", QRect(1920, 0, 683, 384),
         QRect(1920, 0, 683, 384), QSize(700, 400), QPoint(1920, 0)},
        {"a screen away from the origin", QRect(1920, 0, 1280, 720), QRect(1920, 0, 1280, 720),
         QSize(640, 480), QPoint(2240, 120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placed_position(c.screen, c.available, c.frame), c.expected);
    }
}

TEST(FittedSize, ShrinksOnlyWhatTheAvailableAreaCannotHoldAndNeverBelowTheMinimum) {
    struct Case {
        const char* name;
        QSize size;
        QMargins frame;
        QSize available;
        QSize minimum;
        QSize expected;
    };
    const std::vector<Case> cases = {
        {"fits", QSize(667, 496), QMargins(1, 30, 1, 1), QSize(1366, 768), QSize(300, 200),
         QSize(667, 496)},
        {"too tall: as tall as the area leaves with the frame", QSize(667, 992),
         QMargins(1, 30, 1, 1), QSize(683, 384), QSize(300, 200), QSize(667, 353)},
        {"too wide and too tall", QSize(1334, 992), QMargins(0, 0, 0, 0), QSize(640, 360),
         QSize(300, 200), QSize(640, 360)},
        {"its minimum is larger than the area: its minimum", QSize(1334, 992), QMargins(0, 0, 0, 0),
         QSize(640, 360), QSize(700, 400), QSize(700, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitted_size(c.size, c.frame, c.available, c.minimum), c.expected);
    }
}

// Contents that ask for more room than the screen has (a large list beside a small minimum): the
// dialog opens as large as the screen's available area holds, on the screen, where show() alone
// would give it two thirds of the screen.
TEST(CentreWhenSettled, MakesAWindowLargerThanTheScreenFitAndKeepsOneThatFits) {
    class Roomy final : public QWidget {
    public:
        explicit Roomy(QSize wanted) : wanted_(wanted) {}
        QSize sizeHint() const override { return wanted_; }
        QSize minimumSizeHint() const override { return {100, 100}; }

    private:
        QSize wanted_;
    };
    const QRect available = QApplication::primaryScreen()->availableGeometry();
    for (const QSize wanted : {available.size() * 2, available.size() * 3 / 4}) {
        SCOPED_TRACE(wanted.width());
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new Roomy(wanted));
        centre_when_settled(dialog);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(available.contains(dialog.frameGeometry()));
        if (wanted.width() > available.width()) {
            // As large as the area leaves room for, frame included.
            EXPECT_EQ(dialog.frameGeometry().size(), available.size());
        } else {
            EXPECT_EQ(dialog.size(), dialog.sizeHint()) << "the size its contents ask for";
            EXPECT_EQ(dialog.frameGeometry().topLeft(), centred(dialog));
        }
    }
}

} // namespace
} // namespace pixavo
