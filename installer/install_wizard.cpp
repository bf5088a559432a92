/*
 * Leads the user through five pages and installs when the ready page is left. The pages share
 * their results through InstallWizard: the destination page stores the folder, the options page
 * the group choice, and the ready page shows both and calls run_installation(), whose result
 * decides whether the finish page is reached. page_changed() rebuilds the button row for each page
 * shown and clears the group choice on the welcome page. Cancelling and a failed copy leave by
 * different routes, which settle whether a failure is reported and which exit code remains.
 */
#include "install_wizard.h"

#include "failure_dialog.h"
#include "file_installation.h"
#include "folder_probe.h"
#include "message_box.h"
#include "path_rules.h"
#include "pictures.h"
#include "version.h"
#include "window_centring.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <unistd.h>

namespace pixavo {
namespace {

constexpr const char* caption = "Pixavo_imgmill";

// A page of the install wizard.
class InstallerPage : public QWizardPage {
protected:
    // The cast holds because these pages are added only in InstallWizard's constructor. wizard()
    // is null until a page has been added, so a page's own constructor must not call owner().
    InstallWizard& owner() const { return *static_cast<InstallWizard*>(wizard()); }
};

QLabel* picture_label(QWidget* parent, const QPixmap& pixmap) {
    auto* label = new QLabel(parent);
    label->setObjectName("picture");
    label->setPixmap(pixmap);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The fixed policy keeps the layout from stretching the sunken frame beyond the picture.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QLabel* text_label(QWidget* parent, const QString& text, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QFont page_font(QWidget& widget, const QString& family, int size, bool bold, bool italic) {
    QFont font(family);
    // The size is scaled to the widget's screen: at 96 dots per inch, 32 becomes 28 pixels and 9
    // becomes 8.
    font.setPixelSize(font_pixel_height(widget.logicalDpiY(), size));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// The picture on the left, the page's own widgets on the right.
QVBoxLayout* two_columns(QWizardPage& page, const QPixmap& pixmap) {
    // Constructing the row with the page installs it as the page's layout, so this is called once
    // for a page, before anything is added to the column.
    auto* row = new QHBoxLayout(&page);
    row->addWidget(picture_label(&page, pixmap), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    // With stretch 1 against the picture's 0, the column gets all the spare width. The row takes
    // ownership of it.
    row->addLayout(column, 1);
    return column;
}

class WelcomePage final : public InstallerPage {
public:
    WelcomePage() {
        setTitle("Pixavo  -  Setup");
        auto* column = two_columns(*this, welcome_picture());
        auto* heading = text_label(this,
                                   QString("PIXAVO_imgmill\n\nVERSION %1")
                                       .arg(QString::fromUtf8(version.data(), version.size())),
                                   "heading");
        heading->setFont(page_font(*this, "MS Sans Serif", 12, true, false));
        column->addWidget(heading);
        auto* rule = new QFrame(this);
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Sunken);
        column->addWidget(rule);
        column->addWidget(text_label(this,
                                     "Welcome to the Pixavo_imgmill Setup program.\nThis program "
                                     "will install Pixavo_imgmill on your computer.",
                                     "welcomeText"));
        column->addWidget(text_label(this,
                                     "It is strongly recommended that you exit all other "
                                     "programs before running this Setup program.",
                                     "exitProgramsText"));
        column->addStretch(1);
        column->addWidget(text_label(
            this, "Click Next to continue the installation or Cancel to exit.", "continueText"));
    }
};

class DestinationPage final : public InstallerPage {
public:
    DestinationPage() {
        setTitle("Pixavo  -  Setup");
        auto* column = two_columns(*this, setup_picture());
        column->addWidget(text_label(
            this,
            "Setup will install Pixavo in the following directory.\n\nTo install to this "
            "directory click Next\n\nTo install to a different directory click Browse and "
            "select another directory.",
            "destinationText"));
        column->addStretch(1);
        auto* group = new QGroupBox("&Destination Directory", this);
        group->setObjectName("destinationGroup");
        auto* row = new QHBoxLayout(group);
        field = new QLineEdit(group);
        field->setObjectName("folderField");
        row->addWidget(field, 1);
        auto* browse = new QPushButton("Browse...", group);
        browse->setObjectName("browseButton");
        row->addWidget(browse);
        column->addWidget(group);
        connect(browse, &QPushButton::clicked, this, [this] { browse_for_folder(); });
    }

    void initializePage() override {
        // With IndependentPages this runs on the first visit only, so a folder typed here is still
        // in the field after going Back and Next.
        owner().install_folder.clear();
        field->setText(owner().parts().default_folder);
    }

    bool validatePage() override {
        InstallWizard& wizard = owner();
        // The field, not an earlier Browse, has the last word: it is read again at each attempt,
        // so a refused entry left in install_folder is overwritten by the next one. Returning
        // false keeps the wizard on this page.
        wizard.install_folder = field->text();
        MessageBoxes& boxes = *wizard.parts().boxes;
        if (wizard.install_folder.isEmpty()) {
            QApplication::beep();
            boxes.show(this, {caption, "Please select the install folder", MessageIcon::error,
                              MessageButtons::ok, "emptyFolderMessage"});
            field->setFocus();
            return false;
        }
        // A folder that cannot be made fails the copying.
        const auto folder = ready_folder(wizard.install_folder.toStdString(), [&] {
            const QString question = QString("%1 does not exists.\nDo you want to create it?")
                                         .arg(wizard.install_folder);
            // Only a Yes gives true; closing the question in another way does not count as
            // consent.
            return boxes.show(this, {caption, question, MessageIcon::question,
                                     MessageButtons::yes_no, "createFolderQuestion"}) ==
                   MessageAnswer::yes;
        });
        if (!folder) {
            field->setFocus();
            return false;
        }
        // From here on the wizard holds the path as ready_folder() returned it, which may differ
        // from the typed text. The ready page shows this form and run_installation() copies into
        // it.
        wizard.install_folder = QString::fromStdString(*folder);
        return true;
    }

    QLineEdit* field = nullptr;

private:
    void browse_for_folder() {
        const QString chosen = owner().parts().choose_folder(this);
        // An empty choice means the dialog was cancelled, so the folder already in the field
        // stays.
        if (!chosen.isEmpty()) {
            owner().install_folder = chosen;
            field->setText(chosen);
        }
    }
};

class OptionsPage final : public InstallerPage {
public:
    OptionsPage() {
        setTitle("Pixavo  -  Install");
        auto* column = two_columns(*this, setup_picture());
        heading = text_label(this, "Install options", "heading");
        column->addWidget(heading);
        group_box = new QCheckBox("Create a group", this);
        group_box->setObjectName("createGroupBox");
        column->addWidget(group_box);
        column->addStretch(1);
        bottom = text_label(this, "Click on Next to continue install", "continueText");
        column->addWidget(bottom);
    }

    void initializePage() override {
        heading->setFont(page_font(*this, "Times New Roman", 32, true, true));
        bottom->setFont(page_font(*this, "MS Sans Serif", 9, false, false));
        // The box starts ticked. As this runs on the first visit only, a tick the user removes
        // stays removed after Back and Next.
        group_box->setChecked(true);
    }

    bool validatePage() override {
        // Setting the flag only when ticked is enough: page_changed() clears it on the welcome
        // page, and the ready page has no Back button that would lead here again with the flag
        // already set.
        if (group_box->isChecked()) {
            owner().create_group = true;
        }
        return true;
    }

private:
    QLabel* heading = nullptr;
    QCheckBox* group_box = nullptr;
    QLabel* bottom = nullptr;
};

class ReadyPage final : public InstallerPage {
public:
    ReadyPage() {
        setTitle("Pixavo  -  Setup");
        auto* column = two_columns(*this, setup_picture());
        heading = text_label(this, "You are now ready to install Pixavo.", "heading");
        column->addWidget(heading);
        frame = new QGroupBox(this);
        frame->setObjectName("readyFrame");
        auto* inside = new QVBoxLayout(frame);
        folder = text_label(frame, {}, "installFolder");
        inside->addWidget(folder);
        inside->addStretch(1);
        group_line = text_label(frame, {}, "groupLine");
        inside->addWidget(group_line);
        inside->addStretch(1);
        column->addWidget(frame, 1);
        bottom = text_label(this, "Click Next to copy.", "continueText");
        column->addWidget(bottom);
    }

    void initializePage() override {
        // Both values are final by now, because the destination and options pages have been
        // validated and the ready page offers no Back button to change them.
        folder->setText(owner().install_folder);
        group_line->setVisible(owner().create_group);
        group_line->setText("Create a group Pixavo_imgmill");
    }

    bool validatePage() override {
        for (QWidget* widget : {static_cast<QWidget*>(heading), static_cast<QWidget*>(bottom),
                                static_cast<QWidget*>(frame), static_cast<QWidget*>(folder),
                                static_cast<QWidget*>(group_line)}) {
            widget->hide();
        }
        // The copying runs on this thread and keeps the event loop from painting until it ends, so
        // the emptied page is drawn now instead of being left to a later paint event.
        repaint();
        // True moves the wizard on to the finish page. On false the failure has already been
        // reported and the dialog closed, so there is nothing left to do here.
        return owner().run_installation(this);
    }

private:
    QLabel* heading = nullptr;
    QGroupBox* frame = nullptr;
    QLabel* folder = nullptr;
    QLabel* group_line = nullptr;
    QLabel* bottom = nullptr;
};

class FinishPage final : public InstallerPage {
public:
    FinishPage() {
        setTitle("Pixavo  -  Install          ");
        auto* column = two_columns(*this, setup_picture());
        column->addWidget(text_label(this,
                                     "The installation of Pixavo_imgmill is now finished.\nThe "
                                     "following icons have been created:",
                                     "finishText"));
        // Adds one row to the column: the icon at its own width, then its label taking the rest.
        const auto add_icon = [&](const QPixmap& icon, const char* text) {
            auto* row = new QHBoxLayout;
            auto* picture = new QLabel(this);
            picture->setPixmap(icon);
            row->addWidget(picture);
            row->addWidget(new QLabel(text, this), 1);
            column->addLayout(row);
        };
        add_icon(group_icon(), "Pixavo_imgmill");
        add_icon(help_icon(), "Help");
        add_icon(read_me_icon(), "Read me");
        column->addStretch(1);
    }
};

} // namespace

int font_pixel_height(int dots_per_inch, int size) {
    // Adding 55, half of 110, makes the integer division round to the nearest pixel: 96 × 12 is
    // 1152, plus 55 is 1207, and 1207 / 110 gives 10.
    return (dots_per_inch * size + 55) / 110;
}

QString default_install_folder() {
    // The effective user counts, so a program started through sudo gets the system-wide folder.
    if (::geteuid() == 0) {
        return "/opt/Pixavo_imgmill";
    }
    const char* home = std::getenv("HOME");
    // getenv() gives null when HOME is unset, and a std::string must not be built from null; the
    // empty text used instead makes the path start at the root folder.
    return QString::fromStdString(
        normal_path_form(std::string(home != nullptr ? home : "") + "/Pixavo_imgmill"));
}

InstallWizard::InstallWizard(InstallerParts parts) : parts_(std::move(parts)) {
    setObjectName("installWizard");
    setWindowTitle("Pixavo_imgmill - Install wizzard");
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::IndependentPages); // each page is set up once and keeps its contents
    setOption(QWizard::NoBackButtonOnStartPage);
    // No page overrides nextId(), so Next goes to the next higher id: the order of the PageId
    // values is the order of the pages.
    setPage(welcome_page, new WelcomePage);
    setPage(destination_page, new DestinationPage);
    setPage(options_page, new OptionsPage);
    setPage(ready_page, new ReadyPage);
    setPage(finish_page, new FinishPage);
    page(welcome_page)->setObjectName("welcomePage");
    page(destination_page)->setObjectName("destinationPage");
    page(options_page)->setObjectName("optionsPage");
    page(ready_page)->setObjectName("readyPage");
    page(finish_page)->setObjectName("finishPage");
    setStartId(welcome_page);
    // Connected before the wizard is first shown, so that page_changed() also hears of the welcome
    // page and sets its buttons, icon and position.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) { page_changed(id); });
}

void InstallWizard::page_changed(int id) {
    if (id < 0) {
        return; // the wizard was reset on its way out; a restart sets the page up again
    }
    // The leading Stretch pushes the buttons to the right; Cancel is added after the switch
    // because it ends the row on every page.
    QList<WizardButton> layout{Stretch};
    switch (id) {
    case welcome_page:
        layout << NextButton;
        break;
    case ready_page:
        layout << NextButton; // left only with Next, which installs
        break;
    case finish_page:
        layout << BackButton << FinishButton;
        break;
    default:
        layout << BackButton << NextButton;
        break;
    }
    layout << CancelButton;
    // The wizard has put the focus on the page's first control, or on the button that goes on
    // when the page has none. Setting the button row hides every button for a moment, and a
    // focused button that is hidden hands the focus on to the next one in the chain, which can be
    // a button the page does not show (Back on the ready page): Enter and Space would press it.
    QWidget* focused = focusWidget();
    setButtonLayout(layout);
    auto* go_on = qobject_cast<QPushButton*>(button(id == finish_page ? FinishButton : NextButton));
    // isVisibleTo() asks whether the widget would show once the wizard does. isVisible() would be
    // false for everything on the welcome page, which is set up before the window appears.
    if (focused == nullptr || !focused->isVisibleTo(this)) {
        focused = go_on;
    }
    focused->setFocus(Qt::OtherFocusReason);
    // Lets Enter go on from a control that does not use the key itself, such as the folder field.
    go_on->setDefault(true);

    if (id == welcome_page) {
        create_group = false;
        setWindowIcon(program_icon());
        // Comes after the button row is set, so that the size used for centring includes it.
        centre_when_settled(*this);
    }
}

bool InstallWizard::run_installation(QWidget* page) {
    const InstallationOutcome outcome =
        install_files(parts_.source_folder, install_folder.toStdString());
    if (!outcome.complete) {
        // Reported while the wizard is still open, so that the page can own the failure dialog;
        // closing comes afterwards. `installed` is not touched on this path.
        parts_.report_failure(page);
        end_with_code_zero();
        return false;
    }
    if (create_group) {
        // The group is a convenience: a menu that cannot be written does not undo the install.
        write_menu_group(suite_menu_group(install_folder.toStdString()), parts_.menus);
    }
    // Set only after every file has been dealt with; reject() relies on it to tell a finished
    // installation from an abandoned one.
    installed = true;
    return true;
}

void InstallWizard::end_with_code_zero() {
    exit_code_ = 0;
    // Calls done() directly, because reject() is overridden below and would report the failure a
    // second time.
    done(QDialog::Rejected);
}

void InstallWizard::reject() {
    const int id = currentId();
    if (id == finish_page && installed) {
        QWizard::reject(); // the installation is complete: nothing failed
        return;
    }
    // Cancelling before the installation is complete is reported like a failed one, on whichever
    // page it happens.
    parts_.report_failure(currentPage());
    // On the first two pages exit_code_ keeps its initial 1; after them end_with_code_zero()
    // changes it to 0. Cancel on the destination page thus gives 1, and on the options page 0.
    if (id == welcome_page || id == destination_page) {
        QWizard::reject();
    } else {
        end_with_code_zero();
    }
}

} // namespace pixavo
