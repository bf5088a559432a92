#include "conversions/pdf_document_stream.h"

#include "path_rules.h"
#include "placing/file_placement.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace pixavo {

namespace {

// A stream into a large new file that has the system write its data to disk while more is being
// written, so that making the file durable at the end waits only for the last part. The stream
// owns nothing but its state; the descriptor stays the caller's.
class WritingBehind {
public:
    static FilePtr open(int fd) {
        auto* state = new WritingBehind(fd);
        const cookie_io_functions_t functions{nullptr, &WritingBehind::write, nullptr,
                                              &WritingBehind::close};
        FilePtr stream(::fopencookie(state, "wb", functions));
        if (!stream) {
            delete state;
            return nullptr;
        }
        std::setvbuf(stream.get(), nullptr, _IOFBF, 1 << 20);
        return stream;
    }

private:
    explicit WritingBehind(int fd) : fd_(fd) {}

    static ssize_t write(void* cookie, const char* data, std::size_t size) {
        auto* state = static_cast<WritingBehind*>(cookie);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(state->fd_, data + done, size - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return done > 0 ? static_cast<ssize_t>(done) : -1;
            }
            done += static_cast<std::size_t>(n);
        }
        state->written_ += static_cast<off_t>(done);
        if (state->written_ - state->started_ >= behind_step) {
            // Starts the writing of what has come so far; does not wait for it.
            ::sync_file_range(state->fd_, state->started_, state->written_ - state->started_,
                              SYNC_FILE_RANGE_WRITE);
            state->started_ = state->written_;
        }
        return static_cast<ssize_t>(done);
    }

    static int close(void* cookie) {
        delete static_cast<WritingBehind*>(cookie);
        return 0;
    }

    static constexpr off_t behind_step = off_t{32} << 20;
    int fd_;
    off_t written_ = 0;
    off_t started_ = 0;
};

// Makes the hidden file and its stream, or says why it could not.
Result<FilePtr> open_document_stream(const std::string& document, TemporaryFile& temp) {
    if (const Result<> created = temp.create(folder_of(document)); !created) {
        const int error = created.error().code;
        return fail(failure_message("unable to open image", document, error), error);
    }
    FilePtr stream = WritingBehind::open(temp.fd());
    if (!stream) {
        return fail(failure_message("unable to write image", document, errno), errno);
    }
    return stream;
}

} // namespace

PdfDocumentStream::PdfDocumentStream(std::string document) : document_(std::move(document)) {
    Result<FilePtr> stream = open_document_stream(document_, temp_);
    if (!stream) {
        failure_ = stream.error().message;
        return;
    }
    stream_ = std::move(*stream);
    Result<std::unique_ptr<PdfJoin>> join = PdfJoin::open(stream_.get());
    if (!join) {
        failure_ = join.error().message;
        return;
    }
    join_ = std::move(*join);
}

void PdfDocumentStream::add(std::string page_file) {
    thread_.post([this, page = std::move(page_file)] { append(page); });
}

void PdfDocumentStream::append(const std::string& page_file) {
    if (abandoned_ || !failure_.empty()) {
        return;
    }
    if (const Result<> added = join_->add(page_file); !added) {
        failure_ = added.error().message.empty() ? "the page " + page_file + " could not be added"
                                                 : added.error().message;
    }
}

Result<std::string> PdfDocumentStream::finish(const std::stop_token& stop) {
    thread_.wait();
    if (failure_.empty()) {
        const Result<> finished = join_->finish(split_path(document_).base);
        const bool closed = std::fclose(stream_.release()) == 0;
        if (!finished) {
            const int error = finished.error().code;
            failure_ = failure_message("unable to write image", document_, error ? error : EIO);
        } else if (!closed) {
            failure_ = failure_message("unable to write image", document_, errno ? errno : EIO);
        }
    }
    if (!failure_.empty()) {
        return fail(failure_);
    }
    return place_new_file(temp_, document_, stop); // a document never replaces a file
}

} // namespace pixavo
