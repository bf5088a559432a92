// zlib's deflate functions as this program defines them: streams that libdeflate may take
// (library/fast_deflate.h) are compressed by it, every other stream is zlib's own.
#include "library/fast_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

namespace pixavo {

namespace {

// zlib's own functions, the next definitions after this program's.
struct Zlib {
    decltype(&::deflateInit2_) init2 = nullptr;
    decltype(&::deflate) deflate = nullptr;
    decltype(&::deflateReset) reset = nullptr;
    decltype(&::deflateEnd) end = nullptr;
};

template <typename Function> Function next_definition(const char* name) {
    void* function = ::dlsym(RTLD_NEXT, name);
    if (function == nullptr) {
        // zlib is always linked in; this finds it also where it was not searched after this code.
        function = ::dlsym(::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD), name);
    }
    return reinterpret_cast<Function>(function);
}

const Zlib& zlib() {
    static const Zlib functions{
        next_definition<decltype(&::deflateInit2_)>("deflateInit2_"),
        next_definition<decltype(&::deflate)>("deflate"),
        next_definition<decltype(&::deflateReset)>("deflateReset"),
        next_definition<decltype(&::deflateEnd)>("deflateEnd"),
    };
    return functions;
}

// The state of a stream compressed by libdeflate, in the stream's state field.
struct OwnStream {
    // zlib takes a state whose first field is not its stream for no state of its own, so a zlib
    // function handed such a stream by mistake refuses it instead of reading this one.
    void* not_zlib = nullptr;
    libdeflate_compressor* compressor = nullptr;
    std::vector<unsigned char> input;
    std::vector<unsigned char> output;
    std::size_t delivered = 0;
    bool finished = false;

    ~OwnStream() {
        if (compressor != nullptr) {
            libdeflate_free_compressor(compressor);
        }
    }
};

// The streams compressed by libdeflate, by state. `open` counts them without the lock, so that a
// call on a zlib stream while none is open looks nothing up.
struct OwnStreams {
    std::mutex mutex;
    std::unordered_set<const void*> states;
    long begun = 0;
    std::atomic<long> open{0};
};

OwnStreams& own_streams() {
    static OwnStreams* streams = new OwnStreams; // never destroyed: streams may end at exit
    return *streams;
}

OwnStream* own(z_streamp strm) {
    if (strm == nullptr || strm->state == nullptr) {
        return nullptr;
    }
    OwnStreams& streams = own_streams();
    if (streams.open.load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    const std::lock_guard lock(streams.mutex);
    return streams.states.contains(strm->state) ? reinterpret_cast<OwnStream*>(strm->state)
                                                : nullptr;
}

bool libdeflate_can_take(int level, int method, int window_bits, int strategy, const char* version,
                         int stream_size) {
    return fast_deflate_scope_open() && method == Z_DEFLATED && window_bits >= 8 &&
           window_bits <= 15 && level != 0 && level >= -1 && level <= 9 &&
           (strategy == Z_DEFAULT_STRATEGY || strategy == Z_FILTERED) && version != nullptr &&
           version[0] == ZLIB_VERSION[0] && stream_size == static_cast<int>(sizeof(z_stream));
}

void start(z_streamp strm) {
    strm->msg = nullptr;
    strm->total_in = 0;
    strm->total_out = 0;
    strm->data_type = Z_UNKNOWN;
    strm->adler = 1;
}

// Compresses everything the stream was given, once.
bool finish(OwnStream& stream, z_streamp strm) {
    const std::size_t bound =
        libdeflate_zlib_compress_bound(stream.compressor, stream.input.size());
    stream.output.resize(bound);
    const std::size_t size = libdeflate_zlib_compress(
        stream.compressor, stream.input.data(), stream.input.size(), stream.output.data(), bound);
    if (size == 0) {
        return false;
    }
    stream.output.resize(size);
    strm->adler = libdeflate_adler32(1, stream.input.data(), stream.input.size());
    std::vector<unsigned char>().swap(stream.input);
    stream.finished = true;
    return true;
}

} // namespace

FastDeflateCount fast_deflate_count() {
    OwnStreams& streams = own_streams();
    const std::lock_guard lock(streams.mutex);
    return {streams.begun, static_cast<long>(streams.states.size())};
}

} // namespace pixavo

using pixavo::OwnStream;

extern "C" {

int deflateInit2_(z_streamp strm, int level, int method, int windowBits, int memLevel, int strategy,
                  const char* version, int stream_size) {
    if (strm == nullptr ||
        !pixavo::libdeflate_can_take(level, method, windowBits, strategy, version, stream_size)) {
        return pixavo::zlib().init2(strm, level, method, windowBits, memLevel, strategy, version,
                                    stream_size);
    }
    auto* stream = new (std::nothrow) OwnStream;
    if (stream == nullptr) {
        return Z_MEM_ERROR;
    }
    stream->compressor = libdeflate_alloc_compressor(level == Z_DEFAULT_COMPRESSION ? 6 : level);
    if (stream->compressor == nullptr) {
        delete stream;
        return Z_MEM_ERROR;
    }
    pixavo::start(strm);
    strm->state = reinterpret_cast<internal_state*>(stream);
    pixavo::OwnStreams& streams = pixavo::own_streams();
    const std::lock_guard lock(streams.mutex);
    streams.states.insert(stream);
    ++streams.begun;
    streams.open.fetch_add(1, std::memory_order_release);
    return Z_OK;
}

int deflate(z_streamp strm, int flush) {
    OwnStream* stream = pixavo::own(strm);
    if (stream == nullptr) {
        return pixavo::zlib().deflate(strm, flush);
    }
    if (flush < Z_NO_FLUSH || flush > Z_BLOCK || (strm->avail_in > 0 && strm->next_in == nullptr) ||
        (strm->avail_out > 0 && strm->next_out == nullptr)) {
        return Z_STREAM_ERROR;
    }
    if (stream->finished) {
        if (strm->avail_in > 0 || flush != Z_FINISH) {
            return Z_STREAM_ERROR; // after the end, only the rest of the output can be had
        }
    } else {
        stream->input.insert(stream->input.end(), strm->next_in, strm->next_in + strm->avail_in);
        strm->next_in += strm->avail_in;
        strm->total_in += strm->avail_in;
        strm->avail_in = 0;
        if (flush != Z_FINISH) {
            return Z_OK; // kept until the end
        }
        if (!pixavo::finish(*stream, strm)) {
            return Z_STREAM_ERROR;
        }
    }
    const std::size_t count =
        std::min<std::size_t>(strm->avail_out, stream->output.size() - stream->delivered);
    if (count > 0) {
        std::memcpy(strm->next_out, stream->output.data() + stream->delivered, count);
        stream->delivered += count;
        strm->next_out += count;
        strm->avail_out -= static_cast<uInt>(count);
        strm->total_out += count;
    }
    return stream->delivered == stream->output.size() ? Z_STREAM_END : Z_OK;
}

int deflateReset(z_streamp strm) {
    OwnStream* stream = pixavo::own(strm);
    if (stream == nullptr) {
        return pixavo::zlib().reset(strm);
    }
    std::vector<unsigned char>().swap(stream->input);
    std::vector<unsigned char>().swap(stream->output);
    stream->delivered = 0;
    stream->finished = false;
    pixavo::start(strm);
    return Z_OK;
}

int deflateEnd(z_streamp strm) {
    OwnStream* stream = pixavo::own(strm);
    if (stream == nullptr) {
        return pixavo::zlib().end(strm);
    }
    {
        pixavo::OwnStreams& streams = pixavo::own_streams();
        const std::lock_guard lock(streams.mutex);
        streams.states.erase(stream);
        streams.open.fetch_sub(1, std::memory_order_release);
    }
    // As zlib: a stream ended before it was finished, with input taken, reports it.
    const bool complete = stream->finished || stream->input.empty();
    delete stream;
    strm->state = nullptr;
    return complete ? Z_OK : Z_DATA_ERROR;
}

} // extern "C"
