/*
 * Copies a SettingsValues into the controls of the input and output panels and collects one back
 * from them. Texts pass as UTF-8 between std::string and QString, lists pass as an index with -1
 * for no selection, and radio groups pass as a position or an enum. Both directions must cover the
 * same fields: one that is shown but not read would come back with its default value. No checking
 * happens here; save_settings judges the values.
 */
#include "panel_values.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <initializer_list>

namespace pixavo {
namespace {

QString text_of(const std::string& value) {
    return QString::fromStdString(value);
}

std::string text_of(const QLineEdit* field) {
    return field->text().toStdString();
}

// Ticks the radio button of `index` in a group, or none of them for an index outside it.
void tick_one(std::initializer_list<QRadioButton*> group, int index) {
    // Counts through the group in the order given, so the order of the buttons in the call defines
    // what each index means. Index 1 ticks the second button, and -1 matches no position and
    // clears them all.
    int at = 0;
    for (QRadioButton* button : group) {
        // An auto-exclusive radio button that is the ticked one refuses to be unticked, so
        // exclusivity is lifted while its state is set and put back afterwards. Without this an
        // index of -1 could not clear the group.
        button->setAutoExclusive(false);
        button->setChecked(at++ == index);
        button->setAutoExclusive(true);
    }
}

} // namespace

void show_values(const SettingsValues& v, InputPanels& in, OutputPanels& out) {
    // Input panels.
    in.format->setCurrentIndex(v.image_type);
    // The controls of the move option are enabled from this one test, taken from the values and
    // not from the radio buttons.
    const bool moving = v.after == AfterConversion::move;
    tick_one({in.move, in.deleteSource, in.nothing}, moving ? 0
                                                     : v.after == AfterConversion::delete_source
                                                         ? 1
                                                         : 2);
    in.movePath->setEnabled(moving);
    in.reproduceInMove->setEnabled(moving);
    in.reproduceInMove->setChecked(v.reproduce_path_in_move);
    // This box depends on two choices: moving must be chosen and its parent box must be ticked.
    // Its tick is still set while it is disabled, so the stored choice is kept.
    in.onlyFromRoot->setEnabled(moving && v.reproduce_path_in_move);
    in.onlyFromRoot->setChecked(v.only_from_root);
    in.scan->setChecked(v.scan);
    in.scanDelay->setEnabled(v.scan);
    in.scanDelay->setText(text_of(v.scan_delay));
    in.tempPath->setText(text_of(v.temp_path));
    in.movePath->setText(text_of(v.move_path));
    in.source->setText(text_of(v.source));
    in.recurse->setChecked(v.recurse);

    // Output panels.
    tick_one({out.bmpBlackAndWhite, out.bmp256Colors, out.bmp16MillionColors}, v.bmp_type);
    out.bmpCompress->setChecked(v.bmp_compress);
    out.gifProgressive->setChecked(v.gif_progressive);
    out.gifCompress->setChecked(v.gif_compress);
    out.pdfAdjoin->setChecked(v.pdf_adjoin);
    out.pdfName->setText(text_of(v.pdf_name));
    out.pdfDpi->setText(text_of(v.pdf_dpi));
    out.pngQuality->setText(text_of(v.png_quality));
    out.pngProgressive->setChecked(v.png_progressive);
    out.psCompress->setChecked(v.ps_compress_on);
    // An index of -1 clears the selection, which is how a stored number outside the list is shown.
    out.psCompression->setCurrentIndex(v.ps_compress);
    out.psType->setCurrentIndex(v.ps_type);
    out.psAdjoin->setChecked(v.ps_adjoin);
    out.target->setText(text_of(v.target));
    out.reproducePath->setChecked(v.reproduce_path);
    out.reproduceFromRoot->setEnabled(v.reproduce_path);
    out.reproduceFromRoot->setChecked(v.reproduce_path_from_root);
    out.adjoin->setChecked(v.adjoin);
    out.tiffCompress->setChecked(v.tiff_compress_on);
    out.tiffCompression->setCurrentIndex(v.tiff_compression);
    // The list keeps its index while disabled, so it shows the same entry again once compression
    // is ticked.
    out.tiffCompression->setEnabled(v.tiff_compress_on);
    out.tiffDpiV->setText(text_of(v.tiff_dpi_v));
    out.tiffDpiH->setText(text_of(v.tiff_dpi_h));
    out.tiffBlack->setChecked(v.tiff_black);
    out.width->setText(text_of(v.width));
    out.height->setText(text_of(v.height));
    out.keepProportions->setChecked(v.keep_proportions);
}

// Disabled controls are read like the others, since their text and tick remain valid. A move
// folder shown while another option is chosen therefore still reaches the result, and the save
// decides whether to write it.
SettingsValues read_values(const InputPanels& in, const OutputPanels& out, bool tooltips) {
    SettingsValues v;
    v.source = text_of(in.source);
    v.recurse = in.recurse->isChecked();
    v.temp_path = text_of(in.tempPath);
    v.scan = in.scan->isChecked();
    v.scan_delay = text_of(in.scanDelay);
    // Neither button ticked counts as nothing, so the third radio button does not need to be
    // asked.
    v.after = in.move->isChecked()           ? AfterConversion::move
              : in.deleteSource->isChecked() ? AfterConversion::delete_source
                                             : AfterConversion::nothing;
    v.move_path = text_of(in.movePath);
    v.reproduce_path_in_move = in.reproduceInMove->isChecked();
    v.only_from_root = in.onlyFromRoot->isChecked();
    v.image_type = in.format->currentIndex();

    v.target = text_of(out.target);
    v.reproduce_path = out.reproducePath->isChecked();
    v.reproduce_path_from_root = out.reproduceFromRoot->isChecked();
    v.width = text_of(out.width);
    v.height = text_of(out.height);
    v.keep_proportions = out.keepProportions->isChecked();
    // The numbers match the button order given to tick_one in show_values. With no button ticked
    // the result is -1, which save_settings writes as 2.
    v.bmp_type = out.bmpBlackAndWhite->isChecked()     ? 0
                 : out.bmp256Colors->isChecked()       ? 1
                 : out.bmp16MillionColors->isChecked() ? 2
                                                       : -1;
    v.bmp_compress = out.bmpCompress->isChecked();
    v.adjoin = out.adjoin->isChecked();
    v.gif_progressive = out.gifProgressive->isChecked();
    v.gif_compress = out.gifCompress->isChecked();
    v.pdf_adjoin = out.pdfAdjoin->isChecked();
    v.pdf_name = text_of(out.pdfName);
    v.pdf_dpi = text_of(out.pdfDpi);
    v.png_quality = text_of(out.pngQuality);
    v.png_progressive = out.pngProgressive->isChecked();
    v.ps_type = out.psType->currentIndex();
    v.ps_compress_on = out.psCompress->isChecked();
    v.ps_compress = out.psCompression->currentIndex();
    v.ps_adjoin = out.psAdjoin->isChecked();
    v.tiff_compress_on = out.tiffCompress->isChecked();
    v.tiff_compression = out.tiffCompression->currentIndex();
    v.tiff_black = out.tiffBlack->isChecked();
    v.tiff_dpi_v = text_of(out.tiffDpiV);
    v.tiff_dpi_h = text_of(out.tiffDpiH);
    // The panels hold no control for this choice, so the caller's value is passed through to keep
    // the result complete.
    v.tooltips = tooltips;
    return v;
}

} // namespace pixavo
