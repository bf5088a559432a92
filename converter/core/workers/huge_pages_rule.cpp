/*
 * Weighs a job's small pictures against its large ones by pixels.
 */
#include "workers/huge_pages_rule.h"

namespace pixavo {

bool huge_pages_pay(std::uint64_t pixels) {
    return pixels < huge_pages_below_pixels;
}

bool huge_pages_for(std::span<const std::uint64_t> pixels) {
    std::uint64_t all = 0;
    std::uint64_t paying = 0;
    for (const std::uint64_t picture : pixels) {
        all += picture;
        if (huge_pages_pay(picture)) {
            paying += picture;
        }
    }
    // Subtracting avoids doubling a sum; with no pixels, 0 >= 0 gives true.
    return paying >= all - paying;
}

} // namespace pixavo
