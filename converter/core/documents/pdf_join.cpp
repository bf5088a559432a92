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

namespace {

// A page file that is opened only while it is read, like ClosedFileInputSource, but kept open
// from one read to the next until another page file is read: the writer copies a page's stream
// data in many small reads, and opening the file around each of them took most of the join's
// time. At most one page file is open at a time.
class PageFileSource final : public ClosedFileInputSource {
public:
    // Which page file is open now, shared by the page files of one join.
    struct OpenOne {
        PageFileSource* source = nullptr;
    };

    PageFileSource(const std::string& file, std::shared_ptr<OpenOne> open)
        : ClosedFileInputSource(file.c_str()), open_(std::move(open)) {}
    ~PageFileSource() override {
        if (open_->source == this) {
            open_->source = nullptr;
        }
    }

    std::size_t read(char* buffer, std::size_t length) override {
        if (open_->source != this) {
            if (open_->source != nullptr) {
                open_->source->stayOpen(false);
            }
            stayOpen(true);
            open_->source = this;
        }
        return ClosedFileInputSource::read(buffer, length);
    }

private:
    std::shared_ptr<OpenOne> open_;
};

} // namespace

bool join_pdf_pages(const std::vector<std::string>& page_files, const std::string& title,
                    std::FILE* out, std::string& message) {
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.emptyPDF();
        QPDFPageDocumentHelper pages(document);
        std::string version = document.getPDFVersion();
        QPDFObjectHandle info;
        const auto open = std::make_shared<PageFileSource::OpenOne>();
        for (const std::string& file : page_files) {
            auto source = std::make_shared<PageFileSource>(file, open);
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
        }
        if (!info.isInitialized()) {
            info = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
        }
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
        document.getTrailer().replaceKey("/Info", info);

        QPDFWriter writer(document, "document", out, false);
        writer.setMinimumPDFVersion(version);
        // Every stream is copied as the page file holds it: the pages keep the image library's
        // own compression, and nothing is decoded or compressed again (which took most of the
        // join's time).
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
        return true;
    } catch (const std::exception& error) {
        message = error.what();
        return false;
    }
}

} // namespace pixavo
