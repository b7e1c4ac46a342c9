#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "session/uuid.h"

namespace tallyhive {

// A flat open-addressing map from Uuid to a position, sized once for the ids it will hold. Combining
// logs asks it once per event; a node-based set would allocate once per event.
class UuidIndex {
public:
    explicit UuidIndex(size_t expected) {
        size_t capacity = 16;
        while (capacity < expected * 2) capacity *= 2;
        slots_.resize(capacity);
        mask_ = capacity - 1;
    }

    // Adds `id` at `position` unless it is there already. Returns the position it maps to and
    // whether it was added; the first position given for an id stays.
    std::pair<uint32_t, bool> insert(const Uuid& id, uint32_t position) {
        for (size_t i = hash(id) & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                slot.id = id;
                slot.position = position;
                slot.used = true;
                return {position, true};
            }
            if (slot.id == id) return {slot.position, false};
        }
    }

    // The position of `id`, or null.
    const uint32_t* find(const Uuid& id) const {
        for (size_t i = hash(id) & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (!slot.used) return nullptr;
            if (slot.id == id) return &slot.position;
        }
    }

private:
    struct Slot {
        Uuid id;
        uint32_t position = 0;
        bool used = false;
    };

    // Ids from other writers need not be random, so mix every bit into the low ones the mask keeps.
    static size_t hash(const Uuid& id) {
        uint64_t a, b;
        std::memcpy(&a, id.bytes.data(), 8);
        std::memcpy(&b, id.bytes.data() + 8, 8);
        uint64_t h = a ^ (b * 0x9E3779B97F4A7C15ull);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return static_cast<size_t>(h);
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

}  // namespace tallyhive
