#pragma once

#include <cstddef>
#include <span>

namespace tallyhive {

// Fills `out` with bytes from the kernel's cryptographic random source. Never fails on Linux 3.17
// and later; blocks only until the pool is first seeded at boot.
void fillRandom(std::span<std::byte> out);

}  // namespace tallyhive
