// Printing the file selection dialog's list: a heading (program name, folder picture, number of
// files) and one line per row with its path and size, laid out in the dots of a 300-dots-per-inch
// printer and scaled to the printer's resolution.
#pragma once

#include <QString>

#include <vector>

class QPrinter;

namespace pixavo {

struct PrintedRow {
    QString path;
    QString size; // as the list shows it
};

// The document name of the print job.
inline constexpr const char* print_document_name = "(Pixavo_imgmill)";

// Prints every row in the given order as one print job on `printer`, starting a new page before
// a line that would run past the bottom of the printable area; false when the job could not be
// started.
bool print_file_list(QPrinter& printer, const std::vector<PrintedRow>& rows);

} // namespace pixavo
