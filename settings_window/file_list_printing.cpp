/*
 * Prints the list as one job by placing text and pictures at fixed dot positions with QPainter.
 * The heading comes first and appears on the first page only; after it, y moves down by one step
 * per row and returns to 50 on each new page.
 */
#include "file_list_printing.h"

#include "picker_pictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace pixavo {

namespace {

// An "Arial" font whose character cell (ascent plus descent) is `cell` printer dots high.
QFont arial(int cell, bool bold, QPaintDevice* device) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    font.setPixelSize(cell);
    // The pixel size sets the em, not the cell, so it is scaled by what was measured: a cell of 40
    // that measures 46 gives 40 * 40 / 46 = 34.
    const int measured = QFontMetrics(font, device).height();
    if (measured > 0 && measured != cell) {
        font.setPixelSize(std::max(1, cell * cell / measured));
    }
    return font;
}

// Draws `text` with its cell's top left corner at (x, y).
void text_at(QPainter& painter, int x, int y, const QString& text) {
    painter.drawText(x, y + painter.fontMetrics().ascent(), text);
}

} // namespace

bool print_file_list(QPrinter& printer, const std::vector<PrintedRow>& rows) {
    printer.setDocName(QString::fromLatin1(print_document_name));
    const int width = printer.paperRect(QPrinter::DevicePixel).toRect().width();
    const int bottom = printer.pageRect(QPrinter::DevicePixel).toRect().height();

    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    // Measured with the painter's starting font, so this has to stay ahead of the first setFont()
    // or the row spacing changes.
    const int step =
        QFontMetrics(painter.font(), &printer).boundingRect(QStringLiteral("CC")).height() + 5;

    painter.setFont(arial(70, true, &printer));
    text_at(painter, 0, 0, QStringLiteral("Pixavo_imgmill"));

    painter.drawPixmap(QRect(0, 100, 90, 90), folder_logo_picture());
    const QPixmap rule = rule_picture();
    painter.drawPixmap(QRect(140, 178, width - 200, 10), rule);
    painter.setFont(arial(40, true, &printer));
    text_at(painter, 140, 200, QStringLiteral("# Files found:"));
    text_at(painter, width / 3, 200, QString::number(rows.size()));
    painter.drawPixmap(QRect(140, 250, width - 200, 10), rule);

    painter.setFont(arial(40, false, &printer));
    const int line_height = painter.fontMetrics().height();
    int y = 300;
    for (const auto& row : rows) {
        // With a bottom of 1000 and a line height of 40, a row at 960 still fits and one at 961
        // moves on. The painter keeps its font across the page change.
        if (y + line_height > bottom && y > 50) {
            printer.newPage();
            y = 50;
        }
        text_at(painter, 140, y, row.path);
        text_at(painter, width / 3, y, row.size);
        y += step;
    }
    return painter.end();
}

} // namespace pixavo
