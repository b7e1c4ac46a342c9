#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tallyhive::SyncMap {

// Pairs files with logged recordings by their durations in seconds, the way an edit distance aligns
// two strings: each entry is paired with one of about the same length or skipped, and pairs never
// cross. Returns (file index, logged index) pairs, both increasing. Builds a table of
// (files + 1) × (logged + 1) doubles.
std::vector<std::pair<size_t, size_t>> align(const std::vector<double>& files, const std::vector<double>& logged);

}  // namespace tallyhive::SyncMap
