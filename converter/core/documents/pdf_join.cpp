#include "pdf_join.h"

// qpdf's std::shared_ptr interface only, without its older PointerHolder type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

namespace pixavo {

bool join_pdf_pages(const std::vector<std::string>& page_files, const std::string& title,
                    std::FILE* out, std::string& message) {
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.emptyPDF();
        QPDFPageDocumentHelper pages(document);
        std::string version = document.getPDFVersion();
        QPDFObjectHandle info;
        for (const std::string& file : page_files) {
            auto source = std::make_shared<ClosedFileInputSource>(file.c_str());
            source->stayOpen(true);
            QPDF page;
            page.setSuppressWarnings(true);
            page.processInputSource(source);
            for (QPDFPageObjectHelper& each : QPDFPageDocumentHelper(page).getAllPages()) {
                pages.addPage(each, false);
            }
            if (!info.isInitialized() && page.getTrailer().getKey("/Info").isDictionary()) {
                info = document.copyForeignObject(page.getTrailer().getKey("/Info"));
            }
            if (page.getPDFVersion() > version) {
                version = page.getPDFVersion();
            }
            source->stayOpen(false);
        }
        if (!info.isInitialized()) {
            info = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
        }
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
        document.getTrailer().replaceKey("/Info", info);

        QPDFWriter writer(document, "document", out, false);
        writer.setMinimumPDFVersion(version);
        writer.write();
        return true;
    } catch (const std::exception& error) {
        message = error.what();
        return false;
    }
}

} // namespace pixavo
