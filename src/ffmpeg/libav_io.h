#pragma once

// What the module's demuxers share: built into the FFmpeg module only, so FFmpeg's types may appear.
extern "C" {
#include <libavformat/avio.h>
}

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tallyhive {

// libav's logging is process-wide; the system writes no log, so it is silenced once for all.
void quietLibav();

// A demuxer's reads of one file, with a budget of calls: a demuxer walking a damaged file (an MXF
// skipping garbage lengths, a QuickTime table pointing everywhere) is stopped by failing its I/O once
// it has used far more calls than reading the whole file in small pieces would.
struct BudgetedInput {
    // Fills the span from the offset; how many bytes came (fewer only at the end), absent on an error.
    std::function<std::optional<size_t>(uint64_t offset, std::span<uint8_t> out)> readAt;
    uint64_t size = 0;
    uint64_t position = 0;
    uint64_t budget = 0;
};

// The custom I/O over `input` (which must outlive it) with a buffer of `bufferSize`; null when out of
// memory. Freed with freeBudgetedContext.
AVIOContext* budgetedContext(BudgetedInput& input, int bufferSize);
void freeBudgetedContext(AVIOContext*& context);

}  // namespace tallyhive
