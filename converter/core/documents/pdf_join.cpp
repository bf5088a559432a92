#include "documents/pdf_join.h"

#include "locations.h"
#include "shared_module.h"

namespace pixavo {

namespace {

// The PDF library, loaded once for the process at its first use.
const SharedModule& pdf_library() {
    static const SharedModule library{suite_file::pdf_library};
    return library;
}

// The PDF library's entry `name`; none, with the reason in `message`, when the library or the
// entry cannot be had.
template <typename Function> Function pdf_entry(const char* name, std::string& message) {
    const SharedModule& library = pdf_library();
    const auto function = library.function<Function>(name);
    if (function == nullptr) {
        message = "the PDF library could not be loaded: " +
                  (library.loaded() ? std::string(suite_file::pdf_library) + " has no " + name
                                    : library.error());
    }
    return function;
}

} // namespace

std::unique_ptr<PdfJoin> PdfJoin::open(std::FILE* out, std::string& message) {
    const auto open_join = pdf_entry<OpenPdfJoin>(open_pdf_join_entry, message);
    return open_join != nullptr ? std::unique_ptr<PdfJoin>(open_join(out)) : nullptr;
}

bool write_jpeg_page(std::FILE* out, const JpegPage& page, std::string& message) {
    const auto write_page = pdf_entry<WriteJpegPage>(write_jpeg_page_entry, message);
    return write_page != nullptr && write_page(out, page, message);
}

} // namespace pixavo
