/*
 * Connects libav's custom I/O to a BudgetedInput: budgetedContext passes the input as the opaque
 * pointer, and readPacket and seekPacket work on its shared position and budget. Reads and real
 * seeks cost one unit each, so at zero both fail with EIO and a wandering demuxer comes to a stop.
 */
#include "ffmpeg/libav_io.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <mutex>

namespace tallyhive {
namespace {

void silent(void*, int, const char*, va_list) {}

bool spend(BudgetedInput& input) {
    if (input.budget == 0) return false;
    --input.budget;
    return true;
}

int readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* input = static_cast<BudgetedInput*>(opaque);
    if (!spend(*input)) return AVERROR(EIO);
    if (size <= 0) return 0;
    if (input->position >= input->size) return AVERROR_EOF;
    std::optional<size_t> got = input->readAt(input->position, {buffer, static_cast<size_t>(size)});
    if (!got) return AVERROR(EIO);
    // No bytes is reported as AVERROR_EOF, since libav does not take a plain 0 from a read
    // callback as the end.
    if (*got == 0) return AVERROR_EOF;
    input->position += *got;
    return static_cast<int>(*got);
}

int64_t seekPacket(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<BudgetedInput*>(opaque);
    const auto size = static_cast<int64_t>(std::min<uint64_t>(input->size, std::numeric_limits<int64_t>::max()));
    // A size query moves nothing, so it is answered before the budget is touched. AVSEEK_FORCE is
    // a flag that may be combined with any whence, hence the mask.
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return size;
    if (!spend(*input)) return AVERROR(EIO);
    int64_t base;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<int64_t>(input->position); break;
        case SEEK_END: base = size; break;
        default: return AVERROR(EINVAL);
    }
    int64_t target;
    // With size 100, SEEK_END and -30 give 70, while -130 is refused and leaves the position
    // alone. A target past the end is accepted; the next read then reports the end.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return AVERROR(EINVAL);
    input->position = static_cast<uint64_t>(target);
    return target;
}

}  // namespace

void quietLibav() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_log_set_callback(silent);
    });
}

AVIOContext* budgetedContext(BudgetedInput& input, int bufferSize) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<size_t>(bufferSize)));
    if (!buffer) return nullptr;
    AVIOContext* context = avio_alloc_context(buffer, bufferSize, 0, &input, readPacket, nullptr, seekPacket);
    if (!context) av_free(buffer);
    return context;
}

void freeBudgetedContext(AVIOContext*& context) {
    // The buffer is freed through the context because libav may have replaced the one allocated
    // above, and avio_context_free does not free it.
    if (context) av_freep(&context->buffer);
    avio_context_free(&context);
}

}  // namespace tallyhive
