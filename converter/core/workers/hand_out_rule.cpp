/*
 * Ranks the waiting sources by foretold work, then picks the one whose foretold memory fits beside
 * the conversions in progress. The two steps share no state: the caller passes in the counts and
 * budget each time.
 */
#include "workers/hand_out_rule.h"

#include <algorithm>
#include <numeric>

namespace pixavo {

std::uint64_t foretold_work(std::uint64_t pixels, std::uint64_t file_bytes) {
    return pixels + 4 * file_bytes;
}

std::size_t largest_first_tail(unsigned workers) {
    return 2 * std::size_t{workers};
}

std::vector<std::size_t> offer_order(std::span<const std::uint64_t> work, std::size_t left,
                                     unsigned workers) {
    std::vector<std::size_t> order(work.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (left <= largest_first_tail(workers)) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return work[a] > work[b]; });
    }
    return order;
}

std::optional<std::size_t> next_to_hand_out(std::span<const std::uint64_t> waiting,
                                            MemoryInUse in_use,
                                            std::optional<std::uint64_t> budget) {
    if (waiting.empty()) {
        return std::nullopt;
    }
    if (!budget || in_use.conversions == 0) {
        return 0;
    }
    const auto fits = [&](std::uint64_t need) {
        // The first test keeps the unsigned subtraction from wrapping when more than the budget is
        // in use.
        return in_use.bytes <= *budget && need <= *budget - in_use.bytes;
    };
    const std::uint64_t first = waiting.front();
    if (fits(first)) {
        return 0;
    }
    // Letting smaller sources pass it could keep conversions running without end, and its turn
    // would never come.
    if (first > *budget) {
        return std::nullopt; // it waits until it can convert alone
    }
    for (std::size_t index = 1; index < waiting.size(); ++index) {
        // With a budget of 100, 60 in use and 50, 30 waiting, index 1 goes.
        if (waiting[index] < first && fits(waiting[index])) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace pixavo
