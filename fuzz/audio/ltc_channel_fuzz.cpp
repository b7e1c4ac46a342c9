// Arbitrary sound straight into one channel's LTC reader: the first two bytes choose the sample rate
// and the block size, the rest are 16-bit samples. It must never crash, and a run it reports must
// hold together: enough frames, a counting it knows, a start inside the day.
#include "audio/ltc_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const int64_t rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};
    const int64_t rate = rates[data[0] % 8];
    const size_t block = 1 + static_cast<size_t>(data[1]) * 37;
    data += 2;
    size -= 2;
    std::vector<float> samples(size / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8))) / 32768.0f;

    tallyhive::LtcChannelReader reader(rate);
    for (size_t at = 0; at < samples.size(); at += block) {
        size_t count = std::min(block, samples.size() - at);
        reader.write(samples.data() + at, static_cast<int64_t>(count), static_cast<int64_t>(at));
    }
    if (auto run = reader.run()) {
        const int64_t base = run->rate.timebase;
        if (run->frames < tallyhive::LtcChannelReader::framesToTrust) std::abort();
        if (base != 24 && base != 25 && base != 30) std::abort();
        if (run->dropFrame && base != 30) std::abort();
        tallyhive::Timecode start = run->start();
        if (start.hours < 0 || start.hours > 23 || start.frames < 0 || start.frames >= base) std::abort();
        double seconds = run->startSeconds(rate);
        if (!(seconds >= 0) || seconds > 86500) std::abort();
    }
    return 0;
}
