#include "view/file_list_printing.h"

#include "view/picker_pictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace pixavo {

namespace {

// The list is laid out in dots of a 300-dots-per-inch printer, whatever the printer's own
// resolution: the painter maps these dots onto the printer's, so the list has the same size on
// paper at every resolution.
constexpr double layout_dots_per_inch = 300;
constexpr double points_per_inch = 72;

int layout_dots(double points) {
    return static_cast<int>(std::lround(points * layout_dots_per_inch / points_per_inch));
}

// The line spacing: the height of "CC" in `font` as a 300-dots-per-inch printer shows it, plus 5.
int line_step(QFont font, QPaintDevice* device) {
    if (font.pointSizeF() > 0) {
        font.setPixelSize(layout_dots(font.pointSizeF()));
    }
    return QFontMetrics(font, device).boundingRect(QStringLiteral("CC")).height() + 5;
}

// An "Arial" font whose character cell (ascent plus descent) is `cell` layout dots high.
QFont arial(int cell, bool bold, QPaintDevice* device) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    font.setPixelSize(cell);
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
    // The paper's width, and the printable area in which the painter's origin lies, in layout dots.
    const QPageLayout page = printer.pageLayout();
    const int width = layout_dots(page.fullRect(QPageLayout::Point).width());
    const QRectF printable = page.paintRect(QPageLayout::Point);
    const int printable_width = layout_dots(printable.width());
    const int bottom = layout_dots(printable.height());

    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    painter.scale(printer.logicalDpiX() / layout_dots_per_inch,
                  printer.logicalDpiY() / layout_dots_per_inch);
    const int step = line_step(painter.font(), &printer);

    painter.setFont(arial(70, true, &printer));
    text_at(painter, 0, 0, QStringLiteral("Pixavo_imgmill"));

    painter.drawPixmap(QRect(0, 100, 90, 90), folder_logo_picture());
    // The rules end 60 dots short of the printable area's right edge, as they end short of the
    // paper's edge on a page printed to its edges.
    const QPixmap rule = rule_picture();
    const int rule_width = printable_width - 200;
    painter.drawPixmap(QRect(140, 178, rule_width, 10), rule);
    painter.setFont(arial(40, true, &printer));
    text_at(painter, 140, 200, QStringLiteral("# Files found:"));
    text_at(painter, width / 3, 200, QString::number(rows.size()));
    painter.drawPixmap(QRect(140, 250, rule_width, 10), rule);

    painter.setFont(arial(40, false, &printer));
    const int line_height = painter.fontMetrics().height();
    int y = 300;
    for (const auto& row : rows) {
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
