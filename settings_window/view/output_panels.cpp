/*
 * Builds the pages of the lower tab control and ties their controls to the keys of the settings
 * table. One builder function per panel lays out its widgets, keeps their pointers in the shared
 * OutputPanels, and appends a KeyControl for each key it shows. add_output_panels hands the table
 * of builders to add_panels, which walks output_tabs, makes each page and calls the builder found
 * for it. No signals are connected here: values and enabled states come later, through the list of
 * controls and the named pointers.
 */
#include "view/output_panels.h"

#include "view/panel_building.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pixavo {
namespace {

using namespace panel;

// The widgets are children of the page, which owns them; the panels keep plain pointers that are
// good only as long as the tab control lives. With a step of 14 pixels, step / 2 indents by 7 and
// step + step / 2 by 21, so a deeper indent marks a control that belongs to the one above it.
void add_misc(QWidget* w, const QIcon& folder, OutputPanels& p) {
    auto* c = column(w);
    // folder_row puts the label in the column itself and makes the field its buddy, so neither is
    // done again here.
    const FolderRow target =
        folder_row(c, label("Target path:", "targetLabel", w), step / 2, folder, "targetEdit",
                   "targetBrowseButton", "Choose the target folder", w);
    p.target = target.field;
    p.targetBrowse = target.browse;
    indented(c,
             p.reproducePath =
                 check("Reproduce the source path into the target path", "reproducePathCheck", w),
             step / 2);
    // The two narrower ways side by side, under the box that switches them on.
    auto* ways = row(c, step + step / 2);
    // show_values enables these two boxes only while the box above is ticked.
    ways->addWidget(p.reproduceFromRoot =
                        check("Reproduce only from source root", "reproduceFromRootCheck", w));
    ways->addSpacing(step);
    ways->addWidget(p.reproduceFromSource = check("Only the folders below the source path",
                                                  "reproduceFromSourceCheck", w));
    ways->addStretch();
    auto* sizeRow = row(c, step / 2);
    auto* resizeLabel = label("Resize:", "resizeLabel", w);
    sizeRow->addWidget(resizeLabel);
    sizeRow->addSpacing(step);
    // The 5 sets only how wide the field is: its validator takes a run of digits of any length,
    // and an empty text too.
    sizeRow->addWidget(p.width = digits("widthEdit", 5, w));
    // A label has just one buddy, so the height field cannot take its name from "Resize:". Both
    // fields get an accessible name of their own, which tells them apart for a screen reader.
    resizeLabel->setBuddy(p.width);
    p.width->setAccessibleName("Resize: width");
    auto* times = label("x", "sizeTimesLabel", w);
    times->setAlignment(Qt::AlignCenter);
    sizeRow->addWidget(times);
    sizeRow->addWidget(p.height = digits("heightEdit", 5, w));
    p.height->setAccessibleName("Resize: height");
    sizeRow->addSpacing(step / 2);
    sizeRow->addWidget(p.keepProportions = check("Keep proportions", "keepProportionsCheck", w));
    sizeRow->addWidget(p.onlyShrink = check("Only shrink larger pictures", "onlyShrinkCheck", w));
    sizeRow->addStretch();
    c->addStretch();
    // shown_by takes the pointers as they are at the call, so these lines have to follow the
    // creation of the widgets; run earlier, they would store null.
    p.controls.push_back(shown_by(settings::target, p.target));
    p.controls.push_back(shown_by(settings::reproduce_path, p.reproducePath));
    p.controls.push_back(shown_by(settings::reproduce_path_from_root, p.reproduceFromRoot));
    p.controls.push_back(shown_by(settings::reproduce_path_from_source, p.reproduceFromSource));
    // One key in two fields. show_values and read_values move the two texts themselves, but the
    // row is still needed for control_of to find the size and for focus_control to pick one of its
    // fields.
    p.controls.push_back(shown_by(settings::size, p.width, p.height));
    p.controls.push_back(shown_by(settings::keep_proportions, p.keepProportions));
    p.controls.push_back(shown_by(settings::only_shrink, p.onlyShrink));
}

// In a button's text a single '&' marks the mnemonic, so an entry "A & B" has to be passed as "A
// && B" to show as written. The result is copied into `depths` because replaceInStrings returns a
// reference to the temporary list, which is gone after that statement.
void add_bmp(QWidget* w, const QIcon&, OutputPanels& p) {
    auto* c = column(w);
    // One radio button for each entry of the list; '&' shown as itself.
    const QStringList depths = entry_texts(settings::bmp_type).replaceInStrings("&", "&&");
    // The indexes 0 to 2 need at least three entries in the key's list. The buttons share the page
    // as their parent, which makes them exclusive: checking one clears the others.
    c->addWidget(p.bmpBlackAndWhite = radio(depths[0], "bmpBlackAndWhiteRadio", w));
    c->addWidget(p.bmp256Colors = radio(depths[1], "bmp256ColorsRadio", w));
    c->addWidget(p.bmp16MillionColors = radio(depths[2], "bmp16MillionColorsRadio", w));
    c->addSpacing(4);
    c->addWidget(p.bmpCompress = check("Compress (RLE)", "bmpCompressCheck", w));
    c->addStretch();
    // The place in the braces is the number of the entry, so the buttons must stand in the order
    // of `depths`: black and white is entry 0, 16 million colours entry 2.
    p.controls.push_back(
        shown_by(settings::bmp_type, {p.bmpBlackAndWhite, p.bmp256Colors, p.bmp16MillionColors}));
    p.controls.push_back(shown_by(settings::bmp_compress, p.bmpCompress));
}

// Leaves the slot empty and adds no KeyControl: the adjoin box is made and listed by add_tiff. A
// second row for it here would have the same key shown and read twice.
void add_dcx(QWidget* w, const QIcon&, OutputPanels& p) {
    auto* c = column(w);
    c->addSpacing(2 * step);
    p.dcxAdjoinSlot = slot(c, step / 2);
    c->addStretch();
}

void add_gif(QWidget* w, const QIcon&, OutputPanels& p) {
    auto* c = column(w);
    indented(c, p.gifProgressive = check("Progressive display", "gifProgressiveCheck", w),
             step / 2);
    indented(c, p.gifCompress = check("Compress", "gifCompressCheck", w), step / 2);
    c->addStretch();
    p.controls.push_back(shown_by(settings::gif_progressive, p.gifProgressive));
    p.controls.push_back(shown_by(settings::gif_compress, p.gifCompress));
}

// The range in the label is only a hint to the user. The field itself accepts any digits, such as
// 0 or 250, and an empty text, which the label gives a meaning of its own.
void add_jpeg(QWidget* w, const QIcon&, OutputPanels& p) {
    auto* c = column(w);
    auto* qualityLabel = label("Quality: (1 to 100, empty = as the source)", "jpegQualityLabel", w);
    c->addWidget(qualityLabel);
    auto* qualityRow = row(c, step / 2);
    qualityRow->addWidget(p.jpegQuality = digits("jpegQualityEdit", 5, w));
    qualityLabel->setBuddy(p.jpegQuality);
    p.jpegQuality->setAccessibleName("JPEG quality");
    qualityRow->addStretch();
    c->addStretch();
    p.controls.push_back(shown_by(settings::jpeg_quality, p.jpegQuality));
}

// The indents grow from 0 for the box to 14 for the name's label and 21 for its field, showing
// that the name belongs to the joined PDF.
void add_pdf(QWidget* w, const QIcon&, OutputPanels& p) {
    auto* c = column(w);
    c->addWidget(p.pdfAdjoin = check("Produce one PDF with all the selected JPEG files",
                                     "pdfAdjoinCheck", w));
    auto* nameLabel = label("File name:", "pdfNameLabel", w);
    indented(c, nameLabel, step);
    indented(c, p.pdfName = edit("pdfNameEdit", w), step + step / 2);
    nameLabel->setBuddy(p.pdfName);
    auto* dpiRow = row(c, 0);
    auto* dpiLabel = label("DPI:", "pdfDpiLabel", w);
    dpiRow->addWidget(dpiLabel);
    dpiRow->addWidget(p.pdfDpi = digits("pdfDpiEdit", 6, w));
    dpiLabel->setBuddy(p.pdfDpi);
    dpiRow->addStretch();
    c->addSpacing(4);
    c->addWidget(p.pdfKeepJpeg =
                     check("Keep the JPEG data (no loss, small files)", "pdfKeepJpegCheck", w));
    c->addStretch();
    p.controls.push_back(shown_by(settings::pdf_adjoin, p.pdfAdjoin));
    p.controls.push_back(shown_by(settings::pdf_name, p.pdfName));
    p.controls.push_back(shown_by(settings::pdf_dpi, p.pdfDpi));
    p.controls.push_back(shown_by(settings::pdf_keep_jpeg, p.pdfKeepJpeg));
}

void add_png(QWidget* w, const QIcon&, OutputPanels& p) {
    auto* c = column(w);
    auto* qualityLabel =
        label("Quality: (best quality = lowest compression)", "pngQualityLabel", w);
    c->addWidget(qualityLabel);
    auto* qualityRow = row(c, step / 2);
    qualityRow->addWidget(p.pngQuality = digits("pngQualityEdit", 5, w));
    // As the label's buddy the field is read out with the label's text, so it needs no accessible
    // name of its own.
    qualityLabel->setBuddy(p.pngQuality);
    qualityRow->addStretch();
    c->addSpacing(4);
    indented(c, p.pngProgressive = check("Progressive display", "pngProgressiveCheck", w),
             step / 2);
    c->addStretch();
    p.controls.push_back(shown_by(settings::png_quality, p.pngQuality));
    p.controls.push_back(shown_by(settings::png_progressive, p.pngProgressive));
}

// The compression box and its list are two keys here, each with its own KeyControl, so show_value
// does not switch the list by the box as it does for the single TIFF compression key.
void add_ps(QWidget* w, const QIcon&, OutputPanels& p) {
    auto* c = column(w);
    auto* typeLabel = label("PS type:", "psTypeLabel", w);
    indented(c, typeLabel, step / 2);
    auto* typeRow = row(c, step);
    typeRow->addWidget(p.psType = list("psTypeCombo", entry_texts(settings::ps_type), false, w));
    typeLabel->setBuddy(p.psType);
    typeRow->addStretch();
    indented(c, p.psCompress = check("Compress with:", "psCompressCheck", w), step / 2);
    auto* compressionRow = row(c, step);
    // The true makes the list editable: a text can be typed that is none of the entries, and it is
    // not added to them. The type list above only offers a choice.
    compressionRow->addWidget(
        p.psCompression = list("psCompressionCombo", entry_texts(settings::ps_compress), true, w));
    p.psCompression->setAccessibleName("PS compression");
    compressionRow->addStretch();
    indented(c, p.psAdjoin = check("Adjoin all JPEG pages in a single PS", "psAdjoinCheck", w),
             step / 2);
    c->addStretch();
    p.controls.push_back(shown_by(settings::ps_type, p.psType));
    p.controls.push_back(shown_by(settings::ps_compress_on, p.psCompress));
    p.controls.push_back(shown_by(settings::ps_compress, p.psCompression));
    p.controls.push_back(shown_by(settings::ps_adjoin, p.psAdjoin));
}

void add_tiff(QWidget* w, const QIcon&, OutputPanels& p) {
    auto* c = column(w);
    auto* compressRow = row(c, step / 2);
    compressRow->addWidget(p.tiffCompress = check("Compress tiff files", "tiffCompressCheck", w));
    // The list is sorted; its entries are inserted in their sorted order, which the saved numbers
    // rest on.
    compressRow->addWidget(p.tiffCompression = list("tiffCompressionCombo",
                                                    entry_texts(settings::tiff_compress), true, w));
    p.tiffCompression->setAccessibleName("TIFF compression");
    compressRow->addStretch();
    indented(c, p.tiffBlack = check("Black && white", "tiffBlackCheck", w), step / 2);
    p.tiffAdjoinSlot = slot(c, step / 2);
    // The box starts in this panel's slot, with this panel's text. Adding it to the other slot's
    // layout gives it that page as parent but leaves the widget the same, so p.adjoin and its one
    // KeyControl stay valid wherever it sits.
    p.adjoin = check(tiff_adjoin_text, "adjoinCheck", w);
    p.tiffAdjoinSlot->addWidget(p.adjoin);
    auto* verticalRow = row(c, step / 2);
    auto* vertical = label("Vertical resolution:", "tiffDpiVLabel", w);
    auto* horizontal = label("Horizontal resolution:", "tiffDpiHLabel", w);
    // Both labels take the width of the wider one, so that the two fields, in separate rows, line
    // up: hints of 90 and 104 pixels would both become 104.
    const int labelWidth = std::max(vertical->sizeHint().width(), horizontal->sizeHint().width());
    vertical->setFixedWidth(labelWidth);
    horizontal->setFixedWidth(labelWidth);
    verticalRow->addWidget(vertical);
    verticalRow->addWidget(p.tiffDpiV = digits("tiffDpiVEdit", 6, w));
    vertical->setBuddy(p.tiffDpiV);
    verticalRow->addStretch();
    auto* horizontalRow = row(c, step / 2);
    horizontalRow->addWidget(horizontal);
    horizontalRow->addWidget(p.tiffDpiH = digits("tiffDpiHEdit", 6, w));
    horizontal->setBuddy(p.tiffDpiH);
    horizontalRow->addStretch();
    c->addStretch();
    p.controls.push_back(shown_by(settings::adjoin, p.adjoin));
    // One key with a box and a list: show_value enables the list only while the box is ticked.
    p.controls.push_back(shown_by(settings::tiff_compress, p.tiffCompress, p.tiffCompression));
    p.controls.push_back(shown_by(settings::tiff_black, p.tiffBlack));
    p.controls.push_back(shown_by(settings::tiff_dpi_v, p.tiffDpiV));
    p.controls.push_back(shown_by(settings::tiff_dpi_h, p.tiffDpiH));
}

// A quality field under its label, for the formats whose quality may be left to the library.
QLineEdit* quality_field(QVBoxLayout* c, const QString& text, const QString& name,
                         const QString& accessible_name, QWidget* w) {
    // The object names come from `name`: "webpQuality" gives "webpQualityLabel" and
    // "webpQualityEdit". The caller keeps the returned field and adds its KeyControl.
    auto* qualityLabel = label(text, name + "Label", w);
    c->addWidget(qualityLabel);
    auto* qualityRow = row(c, step / 2);
    QLineEdit* field = digits(name + "Edit", 5, w);
    qualityRow->addWidget(field);
    qualityLabel->setBuddy(field);
    field->setAccessibleName(accessible_name);
    qualityRow->addStretch();
    return field;
}

// WebP left to itself keeps the quality the photo was saved with; AVIF and HEIC take their
// encoder's own.
constexpr const char* source_quality_text = "Quality: (1 to 100, empty = as the source)";
constexpr const char* encoder_quality_text = "Quality: (1 to 100, empty = the encoder's own)";
constexpr const char* encoder_speed_text =
    "Speed: (0 slowest to 9 fastest, empty = the encoder's own)";

void add_webp(QWidget* w, const QIcon&, OutputPanels& p) {
    auto* c = column(w);
    p.webpQuality = quality_field(c, source_quality_text, "webpQuality", "WebP quality", w);
    c->addSpacing(4);
    indented(c, p.webpLossless = check("Lossless (every pixel kept)", "webpLosslessCheck", w),
             step / 2);
    c->addStretch();
    p.controls.push_back(shown_by(settings::webp_quality, p.webpQuality));
    p.controls.push_back(shown_by(settings::webp_lossless, p.webpLossless));
}

// The speed goes through quality_field as well, since only its texts and names differ. An empty
// speed is not 0: by the label, 0 is the slowest setting and empty leaves the choice to the
// encoder.
void add_avif(QWidget* w, const QIcon&, OutputPanels& p) {
    auto* c = column(w);
    p.avifQuality = quality_field(c, encoder_quality_text, "avifQuality", "AVIF quality", w);
    c->addSpacing(4);
    p.avifSpeed = quality_field(c, encoder_speed_text, "avifSpeed", "AVIF speed", w);
    c->addStretch();
    p.controls.push_back(shown_by(settings::avif_quality, p.avifQuality));
    p.controls.push_back(shown_by(settings::avif_speed, p.avifSpeed));
}

// Laid out like the AVIF panel and sharing its label texts, but with fields and keys of its own,
// so changing one of those texts changes both panels.
void add_heic(QWidget* w, const QIcon&, OutputPanels& p) {
    auto* c = column(w);
    p.heicQuality = quality_field(c, encoder_quality_text, "heicQuality", "HEIC quality", w);
    c->addSpacing(4);
    p.heicSpeed = quality_field(c, encoder_speed_text, "heicSpeed", "HEIC speed", w);
    c->addStretch();
    p.controls.push_back(shown_by(settings::heic_quality, p.heicQuality));
    p.controls.push_back(shown_by(settings::heic_speed, p.heicSpeed));
}

// How each panel is built, and the name of its page.
constexpr panel::PanelBuilder<OutputPanel, OutputPanels> builders[] = {
    {OutputPanel::misc, "miscPanel", add_misc}, {OutputPanel::bmp, "bmpPanel", add_bmp},
    {OutputPanel::dcx, "dcxPanel", add_dcx},    {OutputPanel::gif, "gifPanel", add_gif},
    {OutputPanel::jpeg, "jpegPanel", add_jpeg}, {OutputPanel::pdf, "pdfPanel", add_pdf},
    {OutputPanel::png, "pngPanel", add_png},    {OutputPanel::ps, "psPanel", add_ps},
    {OutputPanel::tiff, "tiffPanel", add_tiff}, {OutputPanel::webp, "webpPanel", add_webp},
    {OutputPanel::avif, "avifPanel", add_avif}, {OutputPanel::heic, "heicPanel", add_heic},
};

} // namespace

// Uses the panel's enum value as the index, as add_panels does when it stores the page. The value
// must be below output_tabs.size(), for the array's operator[] checks no range; a panel without a
// tab gives null.
QWidget* OutputPanels::page(OutputPanel panel) const {
    return pages[static_cast<std::size_t>(panel)];
}

// Each panel in output_tabs needs a row in `builders`, because panel_builder dereferences what it
// finds without checking for the end; the order of the rows is free. The result can be copied or
// moved, since its KeyControls point to keys and widgets and not into the struct.
OutputPanels add_output_panels(QTabWidget& tabs, const QIcon& folder) {
    return panel::add_panels<OutputPanels>(tabs, folder, output_tabs, builders);
}

} // namespace pixavo
