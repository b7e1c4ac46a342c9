#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace tallyhive::SyncMap {

// Pairs files with logged recordings by their durations in seconds, the way an edit distance aligns
// two strings: each entry is paired with one of about the same length or skipped, and pairs never
// cross. Returns (file index, logged index) pairs, both increasing. Keeps two bits for each of the
// files × logged cells and two rows of costs.
std::vector<std::pair<size_t, size_t>> align(const std::vector<double>& files, const std::vector<double>& logged);

// The same alignment where durations leave several of equal cost (takes of one length): of those, the
// one whose files' creation times (seconds since 1970, beside `files`) lie nearest to their recordings'
// starts (beside `logged`) wins. A file without a creation time is as near to one recording as to
// another; without any, the ties fall as in the two-list form. Either list of times may be empty,
// meaning none known.
std::vector<std::pair<size_t, size_t>> align(const std::vector<double>& files, const std::vector<double>& logged,
                                             const std::vector<std::optional<double>>& created,
                                             const std::vector<double>& starts);

}  // namespace tallyhive::SyncMap
