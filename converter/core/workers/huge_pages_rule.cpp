#include "workers/huge_pages_rule.h"

namespace pixavo {

bool huge_pages_pay(std::uint64_t pixels, const OutputFormat* format) {
    return pixels < huge_pages_large_picture ||
           (format != nullptr && format->number == format::jp2);
}

bool huge_pages_for(std::span<const PictureWork> pictures) {
    std::uint64_t all = 0;
    std::uint64_t paying = 0;
    for (const PictureWork& picture : pictures) {
        all += picture.pixels;
        if (huge_pages_pay(picture.pixels, picture.format)) {
            paying += picture.pixels;
        }
    }
    return paying >= all - paying;
}

} // namespace pixavo
