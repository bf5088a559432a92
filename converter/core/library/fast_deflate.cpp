#include "library/fast_deflate.h"

#include <atomic>

namespace pixavo {

namespace {

std::atomic<bool> allowed{false};
// A count, so that scopes can nest, and one per thread, so that a scope leaves the streams other
// threads begin to zlib.
thread_local int scopes = 0;

} // namespace

void allow_fast_deflate(bool allow) {
    allowed.store(allow, std::memory_order_relaxed);
}

bool fast_deflate_scope_open() {
    return scopes > 0 && allowed.load(std::memory_order_relaxed);
}

bool fast_deflate_can_hold(std::size_t columns, std::size_t rows, std::uint64_t memory_limit) {
    constexpr std::uint64_t widest_pixel = 8; // 16-bit RGBA
    if (rows == 0) {
        return true;
    }
    if (columns > (UINT64_MAX - 1) / widest_pixel) {
        return false;
    }
    // The filtered rows and their compressed form, which is about as large at worst.
    const std::uint64_t row_bytes = 1 + widest_pixel * columns;
    return row_bytes <= memory_limit / 2 / rows;
}

FastDeflate::FastDeflate() {
    ++scopes;
}
FastDeflate::~FastDeflate() {
    --scopes;
}

} // namespace pixavo
