#include "documents/pdf_join.h"

#include "locations.h"
#include "shared_module.h"

namespace pixavo {

namespace {

// The PDF library, loaded once for the process at its first use.
const SharedModule& pdf_library() {
    // The code of each join lives in this library, so it must stay loaded while a join exists.
    static const SharedModule library{suite_file::pdf_library};
    return library;
}

// The PDF library's entry `name`, or why the library or the entry cannot be had.
template <typename Function> Result<Function> pdf_entry(const char* name) {
    const SharedModule& library = pdf_library();
    const auto function = library.function<Function>(name);
    if (function == nullptr) {
        return fail("the PDF library could not be loaded: " +
                    (library.loaded() ? std::string(suite_file::pdf_library) + " has no " + name
                                      : library.error()));
    }
    return function;
}

} // namespace

Result<std::unique_ptr<PdfJoin>> PdfJoin::open(std::FILE* out) {
    const auto open_join = pdf_entry<OpenPdfJoin>(open_pdf_join_entry);
    if (!open_join) {
        return fail(open_join.error());
    }
    return std::unique_ptr<PdfJoin>((*open_join)(out));
}

Result<> write_jpeg_page(std::FILE* out, const JpegPage& page) {
    const auto write_page = pdf_entry<WriteJpegPage>(write_jpeg_page_entry);
    if (!write_page) {
        return fail(write_page.error());
    }
    return (*write_page)(out, page);
}

} // namespace pixavo
