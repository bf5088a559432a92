// The four panels of the settings window's upper tab control ("Input setup"): their controls,
// built and laid out, with no behaviour of their own.
#pragma once

#include "model/window_tabs.h"
#include "view/key_controls.h"

#include <array>

class QCheckBox;
class QComboBox;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace pixavo {

struct InputPanels {
    // "Paths"
    QLineEdit* source = nullptr;
    QPushButton* sourceBrowse = nullptr;
    QCheckBox* recurse = nullptr;
    QLineEdit* tempPath = nullptr;
    QPushButton* tempPathBrowse = nullptr;
    // "Behaviour"
    QCheckBox* scan = nullptr;
    QLineEdit* scanDelay = nullptr;
    QCheckBox* convertOnArrival = nullptr;
    QCheckBox* notify = nullptr;
    QLabel* killNote = nullptr;
    // "After conversion"
    QRadioButton* move = nullptr;
    QLineEdit* movePath = nullptr;
    QPushButton* movePathBrowse = nullptr;
    QCheckBox* reproduceInMove = nullptr;
    QCheckBox* onlyFromRoot = nullptr;
    QCheckBox* onlyFromSource = nullptr;
    QRadioButton* deleteSource = nullptr;
    QRadioButton* nothing = nullptr;
    // "Output"
    QComboBox* format = nullptr;
    QCheckBox* autoOrient = nullptr;
    QCheckBox* strip = nullptr;

    // The controls of the keys the panels show, except the after-conversion choice.
    KeyControls controls;

    // The page that holds a panel's controls, inside its tab.
    QWidget* page(InputPanel panel) const;
    std::array<QWidget*, input_tabs.size()> pages{};
};

// Adds a tab for each panel of input_tabs, in the table's order.
InputPanels add_input_panels(QTabWidget& tabs, const QIcon& folder);

} // namespace pixavo
