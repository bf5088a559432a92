#include "documents/pdf_join.h"

#include "locations.h"
#include "shared_module.h"

namespace pixavo {

namespace {

// The PDF library, loaded once for the process at its first join.
const SharedModule& pdf_library() {
    static const SharedModule library{suite_file::pdf_library};
    return library;
}

} // namespace

std::unique_ptr<PdfJoin> PdfJoin::open(std::FILE* out, std::string& message) {
    const SharedModule& library = pdf_library();
    const auto open_join = library.function<OpenPdfJoin>(open_pdf_join_entry);
    if (open_join == nullptr) {
        message = "the PDF library could not be loaded: " +
                  (library.loaded()
                       ? std::string(suite_file::pdf_library) + " has no " + open_pdf_join_entry
                       : library.error());
        return nullptr;
    }
    return std::unique_ptr<PdfJoin>(open_join(out));
}

bool write_jpeg_page(std::FILE* out, const JpegPage& page, std::string& message) {
    const SharedModule& library = pdf_library();
    const auto write_page = library.function<WriteJpegPage>(write_jpeg_page_entry);
    if (write_page == nullptr) {
        message = "the PDF library could not be loaded: " +
                  (library.loaded()
                       ? std::string(suite_file::pdf_library) + " has no " + write_jpeg_page_entry
                       : library.error());
        return false;
    }
    return write_page(out, page, message);
}

} // namespace pixavo
