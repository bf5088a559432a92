// The PDF library: a one-page document of a JPEG picture, made with qpdf (pdf_join.h).
#include "documents/pdf_join.h"

#include "shared_module.h"

// qpdf's std::shared_ptr interface only, without its older PointerHolder type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

namespace pixavo {

namespace {

using Object = QPDFObjectHandle;

// Hands the JPEG data to the writer as it is, without a copy.
class JpegData final : public QPDFObjectHandle::StreamDataProvider {
public:
    // Only a view is kept, so the caller's JPEG bytes must stay alive until the writer has
    // finished.
    explicit JpegData(std::string_view data) : data_(data) {}

    // Called by qpdf while the document is being written, not when the picture object is built.
    // The pipeline must be finished after the last byte so that the stages behind it can complete.
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
        pipeline->write(reinterpret_cast<unsigned char const*>(data_.data()), data_.size());
        pipeline->finish();
    }

private:
    std::string_view data_;
};

// A length in points as the image library writes a page's: six significant digits.
Object points(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return Object::newReal(text);
}

// One component is grey and four are CMYK; three, and any other count, end up as RGB.
Object colour_space(unsigned components) {
    switch (components) {
    case 1:
        return Object::newName("/DeviceGray");
    case 4:
        return Object::newName("/DeviceCMYK");
    default:
        return Object::newName("/DeviceRGB");
    }
}

Object picture(QPDF& pdf, const JpegPage& page) {
    Object dictionary = Object::newDictionary();
    dictionary.replaceKey("/Type", Object::newName("/XObject"));
    dictionary.replaceKey("/Subtype", Object::newName("/Image"));
    dictionary.replaceKey("/Width", Object::newInteger(page.width));
    dictionary.replaceKey("/Height", Object::newInteger(page.height));
    dictionary.replaceKey("/ColorSpace", colour_space(page.components));
    dictionary.replaceKey("/BitsPerComponent", Object::newInteger(8));
    // Inverted CMYK is left as it is in the data and turned round by the viewer: the array becomes
    // [1 0 1 0 1 0 1 0], so a sample of 0 reads as 1 and 255 reads as 0.
    if (page.components == 4 && page.inverted) {
        Object decode = Object::newArray();
        for (int channel = 0; channel < 4; ++channel) {
            decode.appendItem(Object::newInteger(1));
            decode.appendItem(Object::newInteger(0));
        }
        dictionary.replaceKey("/Decode", decode);
    }
    Object image = Object::newStream(&pdf);
    // The dictionary goes in before the data, because setting the data adds the filter to the
    // stream's dictionary, and replacing the dictionary afterwards would drop it.
    image.replaceDict(dictionary);
    image.replaceStreamData(std::make_shared<JpegData>(page.data), Object::newName("/DCTDecode"),
                            Object::newNull());
    return image;
}

Object page_of(QPDF& pdf, const JpegPage& page) {
    char drawing[96];
    // An image is drawn into a unit square, so the matrix stretches it over the whole page: 612 by
    // 792 points gives "612 0 0 792 0 0 cm". The name drawn must match the key in the resources
    // below.
    std::snprintf(drawing, sizeof drawing, "q\n%g 0 0 %g 0 0 cm\n/Im0 Do\nQ\n", page.page_width,
                  page.page_height);
    Object box = Object::newArray();
    box.appendItem(Object::newInteger(0));
    box.appendItem(Object::newInteger(0));
    box.appendItem(points(page.page_width));
    box.appendItem(points(page.page_height));

    Object pictures = Object::newDictionary();
    pictures.replaceKey("/Im0", picture(pdf, page));
    Object resources = Object::newDictionary();
    resources.replaceKey("/XObject", pictures);

    Object dictionary = Object::newDictionary();
    dictionary.replaceKey("/Type", Object::newName("/Page"));
    dictionary.replaceKey("/MediaBox", box);
    dictionary.replaceKey("/Resources", resources);
    dictionary.replaceKey("/Contents", Object::newStream(&pdf, drawing));
    // Width and height are those before rotation, since the viewer turns the page with its box.
    // Zero is the default and is left out.
    if (page.rotation != 0) {
        dictionary.replaceKey("/Rotate", Object::newInteger(page.rotation));
    }
    return pdf.makeIndirectObject(dictionary);
}

} // namespace

} // namespace pixavo

PIXAVO_MODULE_ENTRY pixavo::Result<> pixavo_write_jpeg_page(std::FILE* out,
                                                            const pixavo::JpegPage& page) {
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pixavo::page_of(pdf, page)),
                                            false);
        QPDFWriter writer(pdf);
        // The name only serves qpdf's messages; false leaves closing the file to the caller.
        writer.setOutputFile("page", out, false);
        writer.write();
    } catch (const std::exception& error) {
        return pixavo::fail(error.what());
    }
    // Flushing brings out errors of data still buffered, and the stream's error flag those of
    // earlier writes. EIO stands in when errno holds no reason.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        const int code = errno != 0 ? errno : EIO;
        return pixavo::fail(std::strerror(code), code);
    }
    return {};
}
