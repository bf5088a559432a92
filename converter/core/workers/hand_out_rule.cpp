#include "workers/hand_out_rule.h"

namespace pixavo {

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
        return in_use.bytes <= *budget && need <= *budget - in_use.bytes;
    };
    const std::uint64_t first = waiting.front();
    if (fits(first)) {
        return 0;
    }
    if (first > *budget) {
        return std::nullopt; // it waits until it can convert alone
    }
    for (std::size_t index = 1; index < waiting.size(); ++index) {
        if (waiting[index] < first && fits(waiting[index])) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace pixavo
