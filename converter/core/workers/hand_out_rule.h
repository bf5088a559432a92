// Which waiting source an idle worker takes next, so that the pictures converting side by side
// stay within the job's memory.
//
// The sources go in list order while they fit: the first waiting source goes when its foretold
// memory and that of the conversions in progress stay within the budget. When it does not fit
// yet, a later source that needs less than it and fits goes instead, so that small pictures keep
// the other cores busy while large ones convert; the log keeps the order of the list whatever the
// order of the conversions. A source that needs more than the whole budget goes once nothing else
// converts, and nothing goes beside it: it converts alone (the library keeps what does not fit
// in memory in files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pixavo {

struct MemoryInUse {
    std::uint64_t bytes = 0; // foretold memory of the conversions in progress
    unsigned conversions = 0;
};

// The index into `waiting` (the foretold memory of each source that may be handed out now, in
// list order) of the source that goes next; none when none may go. No budget: the first one.
std::optional<std::size_t> next_to_hand_out(std::span<const std::uint64_t> waiting,
                                            MemoryInUse in_use,
                                            std::optional<std::uint64_t> budget);

} // namespace pixavo
