#include "documents/tiff_join.h"

#include "documents/join_output.h"
#include "file_io.h"
#include "unique_fd.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

// The pages are copied as the TIFF library reads them, tag by tag, and their image data as it
// lies in the page file, strip by strip (or tile by tile), through one fixed buffer; nothing is
// decoded or encoded again. The page files come from the image library's TIFF writer, so the tags
// copied are the ones it writes; tags it never writes (transfer functions, ink names, sub-images,
// an EXIF directory, private tags) are left out.

namespace pixavo {

namespace {

constexpr std::size_t copy_buffer_size = std::size_t{1} << 20;

// The first error the TIFF library reported while one step of the join ran, in one line.
struct LibraryErrors {
    std::string first;
};

std::string one_line(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    text.erase(
        std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
        text.end());
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Handlers of every handle this join opens. Returning 1 tells the library that the report was
// handled, so its process-wide handlers are not called: those print to the standard error, or,
// once the image library's TIFF coder has run in this process, are the image library's, which
// report into the record of the image it last wrote, released by then.
int keep_first_error(TIFF*, void* user_data, const char* module, const char* format,
                     va_list arguments) {
    auto& errors = *static_cast<LibraryErrors*>(user_data);
    if (errors.first.empty()) {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, arguments);
        errors.first =
            one_line(module != nullptr && *module != '\0' ? std::string(module) + ": " + text
                                                          : std::string(text));
    }
    return 1;
}

int drop_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// A reason concerning the page file `path`, naming the file once (the library's own texts often
// name it already).
std::string about(const std::string& path, const std::string& reason) {
    return reason.find(path) != std::string::npos ? reason : path + ": " + reason;
}

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

struct OpenOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The document file as the TIFF library writes it: through these calls rather than the library's
// own, so that the system's reason for a failed write is kept (the library only says that a write
// fell short, in words that often name something else). The descriptor is a duplicate of the
// caller's, closed when this goes, which must be after the library's handle on it.
class DocumentFile {
public:
    explicit DocumentFile(int fd) : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {
        if (!fd_) {
            opened_ = fail_with_code(errno);
        }
    }
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    // Done when the document's descriptor could be had, else the error number.
    const Result<>& opened() const { return opened_; }
    // The error number of the first write that failed, 0 when none did.
    int write_error() const { return write_error_; }

    TiffHandle open(const char* mode, TIFFOpenOptions* options) {
        return TiffHandle(TIFFClientOpenExt("document", mode, this, &read, &write, &seek, &close,
                                            &size, &map, &unmap, options));
    }

private:
    static DocumentFile& of(thandle_t handle) { return *static_cast<DocumentFile*>(handle); }

    static tmsize_t read(thandle_t handle, void* data, tmsize_t size) {
        auto* bytes = static_cast<char*>(data);
        tmsize_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::read(of(handle).fd_.get(), bytes + done, static_cast<std::size_t>(size - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return done > 0 ? done : n;
            }
            done += n;
        }
        return done;
    }

    static tmsize_t write(thandle_t handle, void* data, tmsize_t size) {
        DocumentFile& file = of(handle);
        const auto* bytes = static_cast<const char*>(data);
        tmsize_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::write(file.fd_.get(), bytes + done, static_cast<std::size_t>(size - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (file.write_error_ == 0) {
                    file.write_error_ = n < 0 ? errno : EIO;
                }
                return done > 0 ? done : -1;
            }
            done += n;
        }
        return done;
    }

    static toff_t seek(thandle_t handle, toff_t offset, int whence) {
        const off_t at = ::lseek(of(handle).fd_.get(), static_cast<off_t>(offset), whence);
        return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
    }

    static int close(thandle_t) { return 0; } // the descriptor goes with this object

    static toff_t size(thandle_t handle) {
        struct stat facts {};
        return ::fstat(of(handle).fd_.get(), &facts) == 0 ? static_cast<toff_t>(facts.st_size) : 0;
    }

    static int map(thandle_t, void**, toff_t*) { return 0; } // never mapped

    static void unmap(thandle_t, void*, toff_t) {}

    UniqueFd fd_;
    Result<> opened_;
    int write_error_ = 0;
};

// The TIFF library as one join uses it: every handle reports into this object, which must
// therefore outlive the handles it opened.
class TiffLibrary {
public:
    TiffLibrary() : options_(TIFFOpenOptionsAlloc()) {
        if (options_) {
            TIFFOpenOptionsSetErrorHandlerExtR(options_.get(), keep_first_error, &errors_);
            TIFFOpenOptionsSetWarningHandlerExtR(options_.get(), drop_warning, nullptr);
        }
    }
    TiffLibrary(const TiffLibrary&) = delete;
    TiffLibrary& operator=(const TiffLibrary&) = delete;

    bool ready() const { return options_ != nullptr; }

    // Opens a duplicate of `fd` (the library closes the descriptor it is given; `fd` stays the
    // caller's). `name` is the name the library's messages use.
    TiffHandle open(int fd, const std::string& name, const char* mode) {
        UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (!copy) {
            errors_.first = std::strerror(errno);
            return nullptr;
        }
        TiffHandle tiff(TIFFFdOpenExt(copy.get(), name.c_str(), mode, options_.get()));
        if (tiff) {
            copy.release();
        }
        return tiff;
    }

    // Opens the document file for writing in `mode`.
    TiffHandle open_document(DocumentFile& document, const char* mode) {
        return document.open(mode, options_.get());
    }

    void forget_errors() { errors_.first.clear(); }

    // The library's reason, or `fallback` when it gave none.
    std::string reason(std::string_view fallback) const {
        return errors_.first.empty() ? std::string(fallback) : errors_.first;
    }

private:
    LibraryErrors errors_;
    std::unique_ptr<TIFFOpenOptions, OpenOptionsFree> options_;
};

// Copies one tag of a single value, when the page has it.
template <typename T> bool copy_value(TIFF* in, TIFF* out, uint32_t tag) {
    T value{};
    if (TIFFGetField(in, tag, &value) != 1) {
        return true;
    }
    return TIFFSetField(out, tag, value) == 1;
}

// Copies one tag of two 16-bit values, when the page has it.
bool copy_pair(TIFF* in, TIFF* out, uint32_t tag) {
    uint16_t first = 0;
    uint16_t second = 0;
    if (TIFFGetField(in, tag, &first, &second) != 1) {
        return true;
    }
    return TIFFSetField(out, tag, first, second) == 1;
}

// Copies one tag whose value is an array the library sizes itself (a fixed count, or one value
// per sample), or a text.
template <typename T> bool copy_array(TIFF* in, TIFF* out, uint32_t tag) {
    T* values = nullptr;
    if (TIFFGetField(in, tag, &values) != 1 || values == nullptr) {
        return true;
    }
    return TIFFSetField(out, tag, values) == 1;
}

// Copies one tag whose value is given with its count (profiles, packets, tables).
bool copy_counted(TIFF* in, TIFF* out, uint32_t tag) {
    const TIFFField* field = TIFFFindField(in, tag, TIFF_ANY);
    if (field == nullptr) {
        return true;
    }
    void* data = nullptr;
    switch (TIFFFieldSetGetCountSize(field)) {
    case 2: {
        uint16_t count = 0;
        if (TIFFGetField(in, tag, &count, &data) != 1 || data == nullptr) {
            return true;
        }
        return TIFFSetField(out, tag, count, data) == 1;
    }
    case 4: {
        uint32_t count = 0;
        if (TIFFGetField(in, tag, &count, &data) != 1 || data == nullptr) {
            return true;
        }
        return TIFFSetField(out, tag, count, data) == 1;
    }
    default: // not given with a count in this library: not a tag this join copies
        return true;
    }
}

bool copy_extra_samples(TIFF* in, TIFF* out) {
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &count, &kinds) != 1 || kinds == nullptr) {
        return true;
    }
    return TIFFSetField(out, TIFFTAG_EXTRASAMPLES, count, kinds) == 1;
}

bool copy_colormap(TIFF* in, TIFF* out) {
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr ||
        green == nullptr || blue == nullptr) {
        return true;
    }
    return TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue) == 1;
}

// The tags of one page, in an order the library accepts: the layout first, then the
// compression and the tags of its codec (which exist only once the compression is set), then
// the rest.
bool copy_tags(TIFF* in, TIFF* out) {
    bool ok = copy_value<uint32_t>(in, out, TIFFTAG_IMAGEWIDTH) &&
              copy_value<uint32_t>(in, out, TIFFTAG_IMAGELENGTH) &&
              copy_value<uint16_t>(in, out, TIFFTAG_BITSPERSAMPLE) &&
              copy_value<uint16_t>(in, out, TIFFTAG_SAMPLESPERPIXEL) &&
              copy_value<uint16_t>(in, out, TIFFTAG_SAMPLEFORMAT) &&
              copy_value<uint16_t>(in, out, TIFFTAG_PLANARCONFIG) && copy_extra_samples(in, out);
    if (TIFFIsTiled(in)) {
        ok = ok && copy_value<uint32_t>(in, out, TIFFTAG_TILEWIDTH) &&
             copy_value<uint32_t>(in, out, TIFFTAG_TILELENGTH);
    } else {
        ok = ok && copy_value<uint32_t>(in, out, TIFFTAG_ROWSPERSTRIP);
    }
    return ok && copy_value<uint16_t>(in, out, TIFFTAG_COMPRESSION) &&
           copy_value<uint16_t>(in, out, TIFFTAG_PREDICTOR) &&
           copy_counted(in, out, TIFFTAG_JPEGTABLES) &&
           copy_value<uint32_t>(in, out, TIFFTAG_GROUP3OPTIONS) &&
           copy_value<uint32_t>(in, out, TIFFTAG_GROUP4OPTIONS) &&
           copy_value<uint16_t>(in, out, TIFFTAG_PHOTOMETRIC) &&
           copy_value<uint16_t>(in, out, TIFFTAG_FILLORDER) &&
           copy_value<uint16_t>(in, out, TIFFTAG_ORIENTATION) && copy_colormap(in, out) &&
           copy_pair(in, out, TIFFTAG_YCBCRSUBSAMPLING) &&
           copy_value<uint16_t>(in, out, TIFFTAG_YCBCRPOSITIONING) &&
           copy_array<float>(in, out, TIFFTAG_REFERENCEBLACKWHITE) &&
           copy_value<uint16_t>(in, out, TIFFTAG_INKSET) &&
           copy_value<double>(in, out, TIFFTAG_SMINSAMPLEVALUE) &&
           copy_value<double>(in, out, TIFFTAG_SMAXSAMPLEVALUE) &&
           copy_value<float>(in, out, TIFFTAG_XRESOLUTION) &&
           copy_value<float>(in, out, TIFFTAG_YRESOLUTION) &&
           copy_value<uint16_t>(in, out, TIFFTAG_RESOLUTIONUNIT) &&
           copy_value<float>(in, out, TIFFTAG_XPOSITION) &&
           copy_value<float>(in, out, TIFFTAG_YPOSITION) &&
           copy_array<float>(in, out, TIFFTAG_WHITEPOINT) &&
           copy_array<float>(in, out, TIFFTAG_PRIMARYCHROMATICITIES) &&
           copy_array<char>(in, out, TIFFTAG_DOCUMENTNAME) &&
           copy_array<char>(in, out, TIFFTAG_PAGENAME) &&
           copy_array<char>(in, out, TIFFTAG_IMAGEDESCRIPTION) &&
           copy_array<char>(in, out, TIFFTAG_MAKE) && copy_array<char>(in, out, TIFFTAG_MODEL) &&
           copy_array<char>(in, out, TIFFTAG_SOFTWARE) &&
           copy_array<char>(in, out, TIFFTAG_DATETIME) &&
           copy_array<char>(in, out, TIFFTAG_ARTIST) &&
           copy_array<char>(in, out, TIFFTAG_HOSTCOMPUTER) &&
           copy_array<char>(in, out, TIFFTAG_COPYRIGHT) &&
           copy_counted(in, out, TIFFTAG_ICCPROFILE) && copy_counted(in, out, TIFFTAG_XMLPACKET) &&
           copy_counted(in, out, TIFFTAG_PHOTOSHOP) && copy_counted(in, out, TIFFTAG_RICHTIFFIPTC);
}

// One page file while it is read: its descriptor (the image data is read through it), its size
// and the library's handle on it.
struct PageFile {
    UniqueFd fd;
    std::uint64_t size = 0;
    TiffHandle tiff;
};

Result<> open_page_file(TiffLibrary& library, const std::string& path, PageFile& page) {
    library.forget_errors();
    page.fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat facts {};
    if (!page.fd || ::fstat(page.fd.get(), &facts) != 0) {
        return fail(path + ": " + std::strerror(errno), errno);
    }
    page.size = static_cast<std::uint64_t>(facts.st_size);
    // Read without mapping the file, so that memory holds only what is copied ("m"), and with
    // the strips as the file has them: the library would otherwise present one large
    // uncompressed strip as several smaller ones ("c").
    page.tiff = library.open(page.fd.get(), path, "rmc");
    if (!page.tiff) {
        return fail(about(path, library.reason("not a TIFF file")));
    }
    return {};
}

// Copies the image data of the page's current directory, strip by strip or tile by tile, in
// pieces of at most the buffer's size.
Result<> copy_image_data(const PageFile& page, TIFF* out, std::vector<unsigned char>& buffer,
                         const std::string& path, TiffLibrary& library) {
    TIFF* in = page.tiff.get();
    const bool tiled = TIFFIsTiled(in) != 0;
    const uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    if (count != (tiled ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out))) {
        return fail(about(path, library.reason("the page's layout could not be copied")));
    }
    for (uint32_t index = 0; index < count; ++index) {
        int missing = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(in, index, &missing);
        const std::uint64_t length = TIFFGetStrileByteCountWithErr(in, index, &missing);
        if (missing != 0) {
            return fail(about(path, library.reason("the page's data table is damaged")));
        }
        if (offset > page.size || length > page.size - offset) {
            return fail(path + ": the page's data lies past the end of the file");
        }
        for (std::uint64_t done = 0; done < length;) {
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
            const Result<std::size_t> got =
                read_at(page.fd.get(), buffer.data(), piece, offset + done);
            if (!got) {
                return fail(path + ": " + std::strerror(got.error().code), got.error().code);
            }
            if (*got != piece) {
                return fail(path + ": the file is truncated");
            }
            const tmsize_t written =
                tiled ? TIFFWriteRawTile(out, index, buffer.data(), static_cast<tmsize_t>(piece))
                      : TIFFWriteRawStrip(out, index, buffer.data(), static_cast<tmsize_t>(piece));
            if (written != static_cast<tmsize_t>(piece)) {
                return fail(library.reason("unable to write the document"));
            }
            done += piece;
        }
    }
    return {};
}

// What the join learns of the page files before it writes: how many pages they hold, how many
// bytes, and the byte order of the first.
struct Survey {
    std::size_t pages = 0;
    std::uint64_t bytes = 0;
    bool big_endian = false;
};

Result<> survey_pages(TiffLibrary& library, const std::vector<std::string>& page_files,
                      Survey& survey) {
    for (const std::string& path : page_files) {
        PageFile page;
        if (Result<> opened = open_page_file(library, path, page); !opened) {
            return opened;
        }
        const bool big_endian = TIFFIsBigEndian(page.tiff.get()) != 0;
        if (survey.pages == 0) {
            survey.big_endian = big_endian;
        } else if (big_endian != survey.big_endian) {
            // Raw samples of more than 8 bits are stored in the file's byte order.
            return fail(path + ": the page's byte order differs from the first page's");
        }
        survey.pages += TIFFNumberOfDirectories(page.tiff.get());
        survey.bytes += page.size;
        if (survey.pages > tiff_page_limit) {
            return fail("a TIFF document holds at most " + std::to_string(tiff_page_limit) +
                        " pages");
        }
    }
    if (survey.pages == 0) {
        return fail("no page to put in the document");
    }
    return {};
}

// Writes every page of `page_files` into the open document `out`, then its last directory.
Result<> write_pages(TiffLibrary& library, const std::vector<std::string>& page_files,
                     const Survey& survey, TIFF* out_tiff) {
    std::vector<unsigned char> buffer(copy_buffer_size);
    std::size_t number = 0;
    for (const std::string& path : page_files) {
        PageFile page;
        if (Result<> opened = open_page_file(library, path, page); !opened) {
            return opened;
        }
        TIFF* in = page.tiff.get();
        for (;;) {
            library.forget_errors();
            if (number >= survey.pages) {
                return fail(path + ": the page file changed while the document was written");
            }
            if (!copy_tags(in, out_tiff) ||
                TIFFSetField(out_tiff, TIFFTAG_SUBFILETYPE, uint32_t{FILETYPE_PAGE}) != 1 ||
                TIFFSetField(out_tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(number),
                             static_cast<uint16_t>(survey.pages)) != 1) {
                return fail(about(path, library.reason("the page's tags could not be copied")));
            }
            if (Result<> copied = copy_image_data(page, out_tiff, buffer, path, library); !copied) {
                return copied;
            }
            if (TIFFWriteDirectory(out_tiff) != 1) {
                return fail(library.reason("unable to write the document"));
            }
            ++number;
            if (TIFFLastDirectory(in) != 0) {
                break;
            }
            if (TIFFReadDirectory(in) != 1) {
                return fail(about(path, library.reason("the page file's next image is damaged")));
            }
        }
    }
    if (number != survey.pages) {
        return fail("the page files changed while the document was written");
    }
    if (TIFFFlush(out_tiff) != 1) {
        return fail(library.reason("unable to write the document"));
    }
    return {};
}

} // namespace

Result<> join_tiff_pages(const std::vector<std::string>& page_files, int out_fd,
                         const TiffJoinOptions& options) {
    TiffLibrary library; // declared first: outlives every handle that reports into it
    if (!library.ready()) {
        return fail(std::strerror(ENOMEM), ENOMEM);
    }
    if (Result<> empty = check_empty_output(out_fd); !empty) {
        return empty;
    }

    Survey survey;
    if (Result<> surveyed = survey_pages(library, page_files, survey); !surveyed) {
        return surveyed;
    }

    std::string mode = survey.big_endian ? "wb" : "wl";
    if (survey.bytes > options.bigtiff_above) {
        mode += '8';
    }
    DocumentFile document(out_fd);
    if (!document.opened()) {
        const int error = document.opened().error().code;
        return fail(std::strerror(error), error);
    }
    library.forget_errors();
    const TiffHandle out = library.open_document(document, mode.c_str()); // after `document`
    const Result<> written = out ? write_pages(library, page_files, survey, out.get())
                                 : fail(library.reason("unable to write the document"));
    if (document.write_error() != 0) {
        // A write the system refused (a full disk, say) is what failed, whatever the library
        // made of it.
        return fail(std::strerror(document.write_error()), document.write_error());
    }
    return written;
}

} // namespace pixavo
