// The panels of the settings window's lower tab control ("Output setup"): their controls,
// built and laid out, with no behaviour of their own. The adjoin box is one control that the
// "DCX" and "TIFF" panels share: it sits in a slot of each and moves to the one shown.
#pragma once

#include "model/window_tabs.h"
#include "view/key_controls.h"

#include <array>

class QCheckBox;
class QComboBox;
class QIcon;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace pixavo {

struct OutputPanels {
    // "Misc"
    QLineEdit* target = nullptr;
    QPushButton* targetBrowse = nullptr;
    QCheckBox* reproducePath = nullptr;
    QCheckBox* reproduceFromRoot = nullptr;
    QCheckBox* reproduceFromSource = nullptr;
    QLineEdit* width = nullptr;
    QLineEdit* height = nullptr;
    QCheckBox* keepProportions = nullptr;
    QCheckBox* onlyShrink = nullptr;
    // "BMP"
    QRadioButton* bmpBlackAndWhite = nullptr;
    QRadioButton* bmp256Colors = nullptr;
    QRadioButton* bmp16MillionColors = nullptr;
    QCheckBox* bmpCompress = nullptr;
    // "DCX" and "TIFF"
    QCheckBox* adjoin = nullptr;
    QVBoxLayout* dcxAdjoinSlot = nullptr;
    QVBoxLayout* tiffAdjoinSlot = nullptr;
    // "GIF"
    QCheckBox* gifProgressive = nullptr;
    QCheckBox* gifCompress = nullptr;
    // "JPEG"
    QLineEdit* jpegQuality = nullptr;
    // "PDF"
    QCheckBox* pdfAdjoin = nullptr;
    QLineEdit* pdfName = nullptr;
    QLineEdit* pdfDpi = nullptr;
    QCheckBox* pdfKeepJpeg = nullptr;
    // "PNG"
    QLineEdit* pngQuality = nullptr;
    QCheckBox* pngProgressive = nullptr;
    // "PS"
    QComboBox* psType = nullptr;
    QCheckBox* psCompress = nullptr;
    QComboBox* psCompression = nullptr;
    QCheckBox* psAdjoin = nullptr;
    // "TIFF"
    QCheckBox* tiffCompress = nullptr;
    QComboBox* tiffCompression = nullptr;
    QCheckBox* tiffBlack = nullptr;
    QLineEdit* tiffDpiV = nullptr;
    QLineEdit* tiffDpiH = nullptr;
    // "WebP"
    QLineEdit* webpQuality = nullptr;
    QCheckBox* webpLossless = nullptr;
    // "AVIF"
    QLineEdit* avifQuality = nullptr;
    QLineEdit* avifSpeed = nullptr;
    // "HEIC"
    QLineEdit* heicQuality = nullptr;
    QLineEdit* heicSpeed = nullptr;

    // The controls of the keys the panels show.
    KeyControls controls;

    // The page that holds a panel's controls, inside its tab.
    QWidget* page(OutputPanel panel) const;
    std::array<QWidget*, output_tabs.size()> pages{};
};

// The adjoin box's text on each of its panels.
inline constexpr const char* dcx_adjoin_text = "Adjoin all JPEG pages in a single multi-file DCX";
inline constexpr const char* tiff_adjoin_text = "Adjoin all JPEG pages in a single multi-file TIFF";

// Adds a tab for each panel of output_tabs, in the table's order, with the adjoin box in the
// "TIFF" panel.
OutputPanels add_output_panels(QTabWidget& tabs, const QIcon& folder);

} // namespace pixavo
