// The PDF library: joins page files with qpdf (pdf_join.h).
#include "documents/pdf_join.h"

#include "shared_module.h"

// qpdf's std::shared_ptr interface only, without its older PointerHolder type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pixavo {

namespace {

// A version "1.7" as numbers, for comparing; {0, 0} when it is not of that form.
std::pair<int, int> version_numbers(const std::string& version) {
    int major = 0;
    int minor = 0;
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2) {
        return {0, 0};
    }
    return {major, minor};
}

// Passes a stream's data on, counting it.
class StreamData final : public Pipeline {
public:
    explicit StreamData(std::function<void(std::string_view)> put)
        : Pipeline("page stream", nullptr), put_(std::move(put)) {}

    void write(unsigned char const* data, size_t length) override {
        put_(std::string_view(reinterpret_cast<const char*>(data), length));
        count_ += length;
    }
    void finish() override {}

    std::uint64_t count() const { return count_; }

private:
    std::function<void(std::string_view)> put_;
    std::uint64_t count_ = 0;
};

// 16 random bytes in hexadecimal, for the document's identifier.
std::string random_identifier() {
    std::random_device device;
    std::string text;
    char digits[9];
    for (int part = 0; part < 4; ++part) {
        std::snprintf(digits, sizeof digits, "%08" PRIx32, static_cast<std::uint32_t>(device()));
        text += digits;
    }
    return text;
}

} // namespace

class QpdfJoin final : public PdfJoin {
public:
    explicit QpdfJoin(std::FILE* out) : out_(out) {}
    QpdfJoin(const QpdfJoin&) = delete;
    QpdfJoin& operator=(const QpdfJoin&) = delete;

    Result<> add(const std::string& page_file) override;
    Result<> finish(const std::string& title) override;

private:
    void begin(const std::string& version);
    void note_version(const std::string& version);
    void put(std::string_view text);
    int new_number();
    void start_object(int number);
    Result<> written();

    // The first three numbers belong to the catalog, the page tree and the information.
    static constexpr int catalog_number = 1;
    static constexpr int pages_number = 2;
    static constexpr int info_number = 3;

    std::FILE* out_;
    std::uint64_t at_ = 0;               // bytes written so far
    std::vector<std::uint64_t> offsets_; // of each object, by number; 0: not yet written
    std::vector<int> kids_;              // the page objects, in order
    bool begun_ = false;
    bool broken_ = false;
    std::string header_version_; // the version the header gives: the first page file's
    std::string version_;        // the highest version of a page file
    bool info_taken_ = false;
    std::string info_entries_; // the first page file's information, without its title

    struct PageFileCopy; // the copying of one page file's objects
};

// The objects of one page file, each written once under its new number in the order they are
// first met. The page file's own catalog and page tree are never copied: a reference to them is
// one to the document's.
struct QpdfJoin::PageFileCopy {
    QpdfJoin& join;
    std::map<QPDFObjGen, int> numbers;
    std::set<QPDFObjGen> pages;
    std::deque<QPDFObjectHandle> waiting; // met, not yet written

    PageFileCopy(QpdfJoin& document, QPDF& source) : join(document) {
        QPDFObjectHandle catalog = source.getRoot();
        numbers.emplace(catalog.getObjGen(), catalog_number);
        QPDFObjectHandle tree = catalog.getKey("/Pages");
        if (tree.isIndirect()) {
            numbers.emplace(tree.getObjGen(), pages_number);
        }
    }

    int number_of(QPDFObjectHandle object) {
        const auto [at, added] = numbers.try_emplace(object.getObjGen(), 0);
        if (added) {
            at->second = join.new_number();
            waiting.push_back(object);
        }
        return at->second;
    }

    // A direct object's text, with every reference to another object of the page file turned into
    // a reference to its copy.
    void unparse(QPDFObjectHandle object, std::string& text) {
        if (object.isIndirect()) {
            text += std::to_string(number_of(object)) + " 0 R";
        } else {
            unparse_value(object, text);
        }
    }

    // An object's own value (also that of an object of the page file, not a reference to it).
    void unparse_value(QPDFObjectHandle object, std::string& text) {
        if (object.isArray()) {
            text += '[';
            for (QPDFObjectHandle& item : object.getArrayAsVector()) {
                text += ' ';
                unparse(item, text);
            }
            text += " ]";
        } else if (object.isDictionary()) {
            text += "<<";
            unparse_entries(object, text, {});
            text += " >>";
        } else {
            text += object.unparseResolved();
        }
    }

    // A dictionary's entries, but for `left_out` (and entries whose value is null).
    void unparse_entries(QPDFObjectHandle dictionary, std::string& text,
                         std::initializer_list<std::string_view> left_out) {
        for (const std::string& key : dictionary.getKeys()) {
            if (std::find(left_out.begin(), left_out.end(), key) != left_out.end()) {
                continue;
            }
            QPDFObjectHandle value = dictionary.getKey(key);
            if (value.isNull()) {
                continue;
            }
            text += ' ';
            text += QPDFObjectHandle::newName(key).unparse();
            text += ' ';
            unparse(value, text);
        }
    }

    // Numbers the page, in page order; it is written with what it uses by write_waiting().
    void take_page(QPDFObjectHandle page) {
        join.kids_.push_back(number_of(page));
        pages.insert(page.getObjGen());
    }

    void write_waiting() {
        while (!waiting.empty()) {
            QPDFObjectHandle next = waiting.front();
            waiting.pop_front();
            write_object(next);
        }
    }

    void write_object(QPDFObjectHandle object) {
        const int number = numbers.at(object.getObjGen());
        if (pages.contains(object.getObjGen())) {
            // The page's parent is the document's page tree.
            std::string text = "<<";
            unparse_entries(object, text, {"/Parent"});
            text += " /Parent " + std::to_string(pages_number) + " 0 R >>\nendobj\n";
            join.start_object(number);
            join.put(text);
            return;
        }
        if (!object.isStream()) {
            std::string text;
            unparse_value(object, text);
            join.start_object(number);
            join.put(text + "\nendobj\n");
            return;
        }
        // The data's length is known once it is copied, so it is an object of its own after it.
        const int length_number = join.new_number();
        std::string text = "<<";
        unparse_entries(object.getDict(), text, {"/Length"});
        text += " /Length " + std::to_string(length_number) + " 0 R >>\nstream\n";
        join.start_object(number);
        join.put(text);
        StreamData data([this](std::string_view bytes) { join.put(bytes); });
        if (!object.pipeStreamData(&data, nullptr, 0, qpdf_dl_none, true)) {
            throw std::runtime_error("the data of object " + object.getObjGen().unparse(' ') +
                                     " cannot be read");
        }
        join.put("\nendstream\nendobj\n");
        join.start_object(length_number);
        join.put(std::to_string(data.count()) + "\nendobj\n");
    }
};

void QpdfJoin::put(std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out_) != text.size()) {
        broken_ = true;
    }
    at_ += text.size();
}

int QpdfJoin::new_number() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size()) - 1;
}

void QpdfJoin::start_object(int number) {
    offsets_[static_cast<std::size_t>(number)] = at_;
    put(std::to_string(number) + " 0 obj\n");
}

void QpdfJoin::begin(const std::string& version) {
    begun_ = true;
    header_version_ = version;
    version_ = version;
    offsets_.assign(info_number + 1, 0); // number 0 is the free list's head
    // The binary comment marks the file as binary for programs that copy it.
    put("%PDF-" + version + "\n%\xbf\xf7\xa2\xfe\n");
}

void QpdfJoin::note_version(const std::string& version) {
    if (version_numbers(version) > version_numbers(version_)) {
        version_ = version;
    }
}

Result<> QpdfJoin::written() {
    if (broken_ || std::ferror(out_) != 0) {
        broken_ = true;
        const int code = errno != 0 ? errno : EIO;
        return fail(std::strerror(code), code);
    }
    return {};
}

Result<> QpdfJoin::add(const std::string& page_file) {
    if (broken_) {
        return fail("the document could not be written");
    }
    try {
        // Read through a large buffer: the stream data is copied in small pieces, and a read of
        // the system for each of them cost more than the copying.
        std::FILE* file = std::fopen(page_file.c_str(), "rbe");
        if (file == nullptr) {
            const int code = errno;
            broken_ = true;
            return fail(page_file + ": " + std::strerror(code), code);
        }
        std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
        QPDF source;
        source.setSuppressWarnings(true);
        source.processFile(page_file.c_str(), file, true);
        if (!begun_) {
            begin(source.getPDFVersion());
        }
        note_version(source.getPDFVersion());
        // Attributes a page takes from the page tree (resources, boxes, rotation) go onto it.
        source.pushInheritedAttributesToPage();
        PageFileCopy copy(*this, source);
        if (!info_taken_) {
            info_taken_ = true;
            QPDFObjectHandle info = source.getTrailer().getKey("/Info");
            if (info.isDictionary()) {
                copy.unparse_entries(info, info_entries_, {"/Title"});
            }
        }
        for (const QPDFObjectHandle& page : source.getAllPages()) {
            copy.take_page(page);
        }
        copy.write_waiting();
    } catch (const std::exception& error) {
        broken_ = true;
        return fail(error.what());
    }
    return written();
}

Result<> QpdfJoin::finish(const std::string& title) {
    errno = 0; // a failed write below leaves its reason
    if (!begun_) {
        begin("1.3");
    }
    std::string kids;
    for (const int kid : kids_) {
        kids += ' ' + std::to_string(kid) + " 0 R";
    }
    start_object(pages_number);
    put("<< /Type /Pages /Count " + std::to_string(kids_.size()) + " /Kids [" + kids +
        " ] >>\nendobj\n");
    start_object(catalog_number);
    std::string catalog = "<< /Type /Catalog /Pages " + std::to_string(pages_number) + " 0 R";
    if (version_numbers(version_) > version_numbers(header_version_)) {
        catalog += " /Version /" + version_; // a page file needs a later version than the header
    }
    put(catalog + " >>\nendobj\n");
    start_object(info_number);
    put("<<" + info_entries_ + " /Title " + QPDFObjectHandle::newUnicodeString(title).unparse() +
        " >>\nendobj\n");

    const std::uint64_t xref_at = at_;
    std::string table = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t number = 1; number < offsets_.size(); ++number) {
        if (offsets_[number] == 0) {
            // With the system's reason of a write that failed on the way, if any.
            return fail("object " + std::to_string(number) + " of the document was not written",
                        errno);
        }
        if (offsets_[number] >= 10'000'000'000u) {
            return fail("the document passes the 10 GB a PDF's cross-reference table can address",
                        errno);
        }
        std::snprintf(entry, sizeof entry, "%010" PRIu64 " 00000 n \n", offsets_[number]);
        table += entry;
    }
    put(table);
    const std::string id = random_identifier();
    put("trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " +
        std::to_string(catalog_number) + " 0 R /Info " + std::to_string(info_number) +
        " 0 R /ID [<" + id + "><" + id + ">] >>\nstartxref\n" + std::to_string(xref_at) +
        "\n%%EOF\n");
    errno = 0;
    if (std::fflush(out_) != 0) {
        broken_ = true;
    }
    return written();
}

} // namespace pixavo

PIXAVO_MODULE_ENTRY pixavo::PdfJoin* pixavo_open_pdf_join(std::FILE* out) {
    return new pixavo::QpdfJoin(out);
}
