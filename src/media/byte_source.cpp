/*
 * Serves positioned reads from memory: a read crossing the end is cut short, and one starting
 * there yields 0, not an error.
 */
#include "media/byte_source.h"

#include <algorithm>
#include <cstring>

namespace tallyhive {

std::optional<size_t> MemoryBytes::readAt(uint64_t offset, std::span<uint8_t> out) const {
    if (offset >= bytes_.size()) return 0;
    size_t n = std::min<size_t>(out.size(), bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
}

}  // namespace tallyhive
