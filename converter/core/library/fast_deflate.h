// Faster zlib compression for the files the image library writes.
//
// The PNG writer spends most of its time in zlib's deflate. libdeflate compresses the same data at
// the same level in about half the time, with the same zlib stream format, so the pixels and the
// compression settings of a file stay what they were; only the compressed bytes differ. A program
// linked with the zlib functions (zlib_functions.cpp, the pixavo_zlib_functions target: the
// converter and the tests of this code) defines zlib's deflateInit2_, deflate, deflateReset and
// deflateEnd itself, exported so that the libraries it loads call them. In a process that allowed
// it (allow_fast_deflate: the converter, its workers and its own job process alike, with a window
// or without), a stream begun on a thread inside a FastDeflate scope, with settings libdeflate can
// honour (deflate method, a zlib header, level 1 to 9, the default or filtered strategy), is
// compressed by libdeflate; every other stream is passed on to zlib untouched, and so are the
// streams of the window library's own thread, which opens no scope. Other programs compress with
// zlib alone. The same PNG settings thus give the same bytes from a single-file run, from a job's
// workers and from a job that converts in its own process.
//
// libdeflate compresses a whole buffer at once, so such a stream keeps its input until the caller
// finishes it and only then gives output; a flush before the end gives nothing yet (the stream's
// data is complete once it is finished, as a file needs). That memory is outside the image
// library's own accounting, so only pictures whose buffers fit in the memory the library may use
// for pixels go to libdeflate (fast_deflate_can_hold); larger ones stream through zlib.
//
// Deflate calls made while no libdeflate stream is open go to zlib without a lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixavo {

// Whether the PNG data of a picture of `columns` by `rows` pixels may go to libdeflate: its
// filtered rows (at most 8 bytes a pixel and 1 a row) and their compressed form, held together,
// fit in `memory_limit` bytes (the image library's memory resource limit).
bool fast_deflate_can_hold(std::size_t columns, std::size_t rows, std::uint64_t memory_limit);

// Lets this process's FastDeflate scopes hand streams to libdeflate, or no longer. Off at start.
void allow_fast_deflate(bool allow);

// While one is alive on a thread, the zlib streams begun on that thread may be compressed by
// libdeflate. Scopes nest.
class FastDeflate {
public:
    FastDeflate();
    ~FastDeflate();
    FastDeflate(const FastDeflate&) = delete;
    FastDeflate& operator=(const FastDeflate&) = delete;
};

// Whether a stream begun now, on this thread, may go to libdeflate: the process allowed it and a
// scope is alive on the thread. The zlib functions ask it.
bool fast_deflate_scope_open();

// The number of streams compressed by libdeflate that were begun and that are not yet ended, for
// tests (defined with the zlib functions).
struct FastDeflateCount {
    long begun = 0;
    long open = 0;
};
FastDeflateCount fast_deflate_count();

} // namespace pixavo
