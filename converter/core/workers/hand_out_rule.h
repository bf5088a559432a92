// Which waiting source an idle worker takes next: the order in which the waiting sources are
// offered, and which of them goes so that the pictures converting side by side stay within the
// job's memory.
//
// The sources are offered in list order until the list's last few (largest_first_tail): those
// are offered largest first, by the work foretold from their headers, so that the pictures left
// to convert at the end are the small ones and the workers finish close together. Before that,
// list order keeps the log flowing: the log keeps the order of the list whatever the order of
// the conversions, so a source converted out of turn waits for its lines to be written.
//
// The sources go in the order offered while they fit: the first source offered goes when its
// foretold memory and that of the conversions in progress stay within the budget. When it does
// not fit yet, a later one that needs less than it and fits goes instead, so that small pictures
// keep the other cores busy while large ones convert. A source that needs more than the whole
// budget goes once nothing else converts, and nothing goes beside it: it converts alone (the
// library keeps what does not fit in memory in files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pixavo {

struct MemoryInUse {
    std::uint64_t bytes = 0; // foretold memory of the conversions in progress
    unsigned conversions = 0;
};

// The work the conversion of a source is foretold to take, to compare sources by: its pixels,
// and four for each byte of its JPEG file, since a picture of more detail (a larger file for its
// size) takes longer to decode and to compress again. A source without a header takes none.
std::uint64_t foretold_work(std::uint64_t pixels, std::uint64_t file_bytes);

// How many of a list's last sources are offered largest first: two for each worker.
std::size_t largest_first_tail(unsigned workers);

// The order in which the sources that may be handed out now are offered (indexes into `work`,
// the foretold work of each, in list order), when `left` of the list's sources are not yet
// handed out: list order, or, once `left` is within the tail, largest first, equal ones in list
// order.
std::vector<std::size_t> offer_order(std::span<const std::uint64_t> work, std::size_t left,
                                     unsigned workers);

// The index into `waiting` (the foretold memory of each source that may be handed out now, in
// the order offered) of the source that goes next; none when none may go. No budget: the first
// one.
std::optional<std::size_t> next_to_hand_out(std::span<const std::uint64_t> waiting,
                                            MemoryInUse in_use,
                                            std::optional<std::uint64_t> budget);

} // namespace pixavo
