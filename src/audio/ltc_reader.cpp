#include "audio/ltc_reader.h"

#include "time/rounding.h"

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tallyhive {
namespace {

// libltc reads 8-bit unsigned sound around 128.
constexpr double unsignedMiddle = 128;
constexpr double unsignedSwing = 127 * 0.9;
// Below this a stretch is silence: raising it to full scale would only decode the noise floor.
constexpr float silenceSwing = 1e-5f;
// Below this (-50 dBFS) a channel is quiet: a noise floor, not yet sound; LTC is fed louder.
constexpr float quietSwing = 0.003f;
// How far one frame's start may lie from where the one before it says it should.
constexpr double frameSpacingTolerance = 0.15;
constexpr size_t ltcQueueFrames = 32;
// LTC's energy lies between its bit rate's half (1 kHz at 24 fps) and a few times its cell rate
// (4.8 kHz at 30): a band from 100 Hz to 8 kHz keeps its edges and leaves out most of a hiss under it
// and the rumble below it.
constexpr double bandLow = 100.0;
constexpr double bandHigh = 8000.0;
// A stretch this much louder than the sound before it starts something new, LTC after hiss or
// silence: the decoder starts afresh rather than carry what it learnt of the noise.
constexpr float newSoundRise = 2.5f;

// A second-order Butterworth section (the Audio EQ Cookbook's low and high pass at Q 1/sqrt 2).
class Biquad {
public:
    Biquad(double cutoff, double sampleRate, bool highPass) {
        const double w = 2 * 3.14159265358979323846 * cutoff / sampleRate;
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double cosw = std::cos(w);
        const double a0 = 1 + alpha;
        const double edge = highPass ? (1 + cosw) / 2 : (1 - cosw) / 2;
        b0_ = edge / a0;
        b1_ = (highPass ? -2 * edge : 2 * edge) / a0;
        b2_ = edge / a0;
        a1_ = -2 * cosw / a0;
        a2_ = (1 - alpha) / a0;
    }
    float operator()(float x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return static_cast<float>(y);
    }

private:
    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

int64_t dayFrames(int64_t base, bool dropFrame) { return Timecode{24, 0, 0, 0, dropFrame}.frameCount(base); }

// The counting base nearest to what one frame's length in samples says: 24, 25 or 30; 0 when the
// length fits none of them.
int64_t baseOfLength(double samplesPerFrame, int64_t sampleRate) {
    if (!(samplesPerFrame > 0)) return 0;
    double fps = static_cast<double>(sampleRate) / samplesPerFrame;
    if (fps < 22 || fps > 32) return 0;
    int64_t best = 24;
    for (int64_t base : {25, 30})
        if (std::fabs(fps - static_cast<double>(base)) < std::fabs(fps - static_cast<double>(best))) best = base;
    return best;
}

}  // namespace

int64_t LtcRun::startFrameCount() const {
    const int64_t base = rate.tcBase();
    double back = samplesPerFrame > 0 ? static_cast<double>(firstSample) / samplesPerFrame : 0;
    int64_t count = first.frameCount(base) - roundHalfAway(back);
    const int64_t day = dayFrames(base, dropFrame);
    return ((count % day) + day) % day;
}

Timecode LtcRun::start() const { return Timecode::fromFrameCount(startFrameCount(), rate.tcBase(), dropFrame); }

double LtcRun::startSeconds(int64_t sampleRate) const {
    double seconds = static_cast<double>(first.frameCount(rate.tcBase())) / rate.tcFps();
    if (sampleRate > 0) seconds -= static_cast<double>(firstSample) / static_cast<double>(sampleRate);
    if (seconds < 0) seconds += timecodeDayLength(rate, dropFrame);
    return seconds;
}

struct LtcChannelReader::State {
    struct Growing {
        Timecode first;
        int64_t firstSample = 0;
        int64_t lastSample = 0;
        int64_t lastCount = 0;
        int64_t frames = 0;
        int64_t base = 0;
        bool dropFrame = false;
    };

    explicit State(int64_t rate)
        : sampleRate(rate),
          decoder(makeDecoder(rate)),
          highPass(bandLow, static_cast<double>(std::max<int64_t>(rate, 1)), true),
          lowPass(std::min(bandHigh, 0.45 * static_cast<double>(std::max<int64_t>(rate, 1))),
                  static_cast<double>(std::max<int64_t>(rate, 1)), false) {}
    ~State() {
        if (decoder) ltc_decoder_free(decoder);
    }
    static LTCDecoder* makeDecoder(int64_t rate) {
        return ltc_decoder_create(std::max(1, static_cast<int>(rate / 25)), static_cast<int>(ltcQueueFrames));
    }
    // A decoder that knows nothing yet: what the one before learnt of a noise does not hold for LTC.
    void freshDecoder() {
        if (decoder) ltc_decoder_free(decoder);
        decoder = makeDecoder(sampleRate);
        close();
    }

    void take(const LTCFrameExt& frame);
    void close();
    std::optional<LtcRun> finished(const Growing& run) const;

    int64_t sampleRate;
    LTCDecoder* decoder;
    Biquad highPass, lowPass;
    std::vector<float> filtered;
    float swing = 0;  // held half peak-to-peak of the sound so far
    std::optional<int64_t> loudFrom;  // where the first stretch above quietSwing began
    int64_t end = 0;                  // the position after the last sample written
    bool anyFrame = false;            // libltc gave a frame, readable or not
    std::vector<ltcsnd_sample_t> bytes;
    std::optional<Growing> current;
    std::optional<Growing> best;
};

void LtcChannelReader::State::take(const LTCFrameExt& frame) {
    anyFrame = true;
    SMPTETimecode time{};
    LTCFrame bits = frame.ltc;
    ltc_frame_to_time(&time, &bits, 0);
    const double length = static_cast<double>(frame.off_end - frame.off_start + 1);
    const int64_t base = baseOfLength(length, sampleRate);
    const bool drop = frame.ltc.dfbit != 0;
    const bool readable = !frame.reverse && base != 0 && time.hours < 24 && time.mins < 60 && time.secs < 60 &&
                          time.frame < base && (!drop || base == 30);
    if (!readable) {
        close();
        return;
    }
    Timecode tc{time.hours, time.mins, time.secs, time.frame, drop};
    const int64_t count = tc.frameCount(base);
    if (current) {
        const double spacing = static_cast<double>(frame.off_start - current->lastSample);
        const double expected = static_cast<double>(sampleRate) / static_cast<double>(current->base);
        const bool follows = current->base == base && current->dropFrame == drop &&
                             count == (current->lastCount + 1) % dayFrames(base, drop) &&
                             std::fabs(spacing - expected) <= frameSpacingTolerance * expected &&
                             Timecode::fromFrameCount(count, base, drop) == tc;
        if (follows) {
            current->lastSample = frame.off_start;
            current->lastCount = count;
            ++current->frames;
            if (!best || current->frames > best->frames) best = current;
            return;
        }
        close();
    }
    // A drop-frame label the counting skips (00:01:00;00) is no frame at all.
    if (Timecode::fromFrameCount(count, base, drop) != tc) return;
    current = Growing{tc, frame.off_start, frame.off_start, count, 1, base, drop};
    if (!best) best = current;
}

void LtcChannelReader::State::close() {
    if (current && (!best || current->frames > best->frames)) best = current;
    current.reset();
}

std::optional<LtcRun> LtcChannelReader::State::finished(const Growing& run) const {
    if (run.frames < framesToTrust) return std::nullopt;
    LtcRun out;
    out.first = run.first;
    out.firstSample = run.firstSample;
    out.frames = run.frames;
    out.samplesPerFrame =
        static_cast<double>(run.lastSample - run.firstSample) / static_cast<double>(run.frames - 1);
    out.dropFrame = run.dropFrame;
    // 25 has no slowed form in use; drop-frame exists only slowed; otherwise the measured length decides.
    bool slowed = run.dropFrame;
    if (!run.dropFrame && run.base != 25) {
        double fps = static_cast<double>(sampleRate) / out.samplesPerFrame;
        double whole = static_cast<double>(run.base);
        slowed = std::fabs(fps - whole * FrameRate::ntscFactor) < std::fabs(fps - whole);
    }
    out.rate = FrameRate{run.base, slowed};
    return out;
}

LtcChannelReader::LtcChannelReader(int64_t sampleRate) : state_(std::make_unique<State>(sampleRate)) {}
LtcChannelReader::~LtcChannelReader() = default;

void LtcChannelReader::write(const float* input, int64_t count, int64_t position) {
    State& s = *state_;
    if (!s.decoder || count <= 0) return;
    // LTC's band only: samples that are not numbers count as silence.
    s.filtered.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const float x = std::isfinite(input[i]) ? input[i] : 0.0f;
        s.filtered[static_cast<size_t>(i)] = s.lowPass(s.highPass(x));
    }
    const float* samples = s.filtered.data();
    // Brought to full scale around its middle, one stretch at a time: a low LTC feed then uses
    // libltc's whole 8-bit range, and DC on the channel moves nothing.
    float low = std::numeric_limits<float>::infinity();
    float high = -low;
    for (int64_t i = 0; i < count; ++i) {
        float x = samples[i];
        low = x < low ? x : low;
        high = x > high ? x : high;
    }
    const bool any = std::isfinite(low) && std::isfinite(high);
    const float middle = any ? (low + high) / 2 : 0.0f;
    const float swing = any ? (high - low) / 2 : 0.0f;
    // Sound far louder than what came before it is something new: it gets a fresh decoder.
    if (s.swing > silenceSwing && swing > newSoundRise * s.swing && !s.current) s.freshDecoder();
    s.swing = std::max(swing, s.swing * 0.7f);
    if (swing >= quietSwing && !s.loudFrom) s.loudFrom = position;
    s.end = position + count;
    // Silence carries no timecode and costs libltc as much as sound does; a frame cannot span it.
    if (swing <= silenceSwing) {
        s.close();
        return;
    }
    const auto gain = static_cast<float>(unsignedSwing / s.swing);
    s.bytes.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        float x = samples[i];
        float value = std::isfinite(x) ? (x - middle) * gain : 0.0f;
        // Rounded half up by truncating after the offset; the clamp keeps it within a byte.
        float level = std::clamp(static_cast<float>(unsignedMiddle) + value + 0.5f, 0.0f, 255.0f);
        s.bytes[static_cast<size_t>(i)] = static_cast<ltcsnd_sample_t>(level);
    }
    ltc_decoder_write(s.decoder, s.bytes.data(), s.bytes.size(), position);
    LTCFrameExt frame{};
    while (ltc_decoder_read(s.decoder, &frame) > 0) s.take(frame);
}

void LtcChannelReader::writeSilence(int64_t count, int64_t position) {
    State& s = *state_;
    if (!s.decoder || count <= 0) return;
    s.swing *= 0.7f;
    s.end = position + count;
    s.close();
}

std::optional<LtcRun> LtcChannelReader::run() const {
    if (!state_->best) return std::nullopt;
    return state_->finished(*state_->best);
}

bool LtcChannelReader::measured() const { return state_->best && state_->best->frames >= framesToMeasure; }

bool LtcChannelReader::promising() const {
    const State& s = *state_;
    // LTC shows its first frame within a few frames of starting; half a second of sound without one is not LTC.
    return s.anyFrame || !s.loudFrom || s.end - *s.loudFrom < s.sampleRate / 2;
}

LtcScan findLtc(SoundReader& reader, double seconds, double firstLook, const std::atomic<bool>* cancel) {
    LtcScan scan;
    std::optional<SoundProblem> firstProblem;
    bool anyRead = false;
    int64_t fileChannel = 0;
    const auto& tracks = reader.tracks();
    for (size_t t = 0; t < tracks.size(); ++t) {
        const SoundTrack& track = tracks[t];
        const int64_t channels = track.channels;
        std::vector<std::unique_ptr<LtcChannelReader>> channelReaders;
        for (int64_t c = 0; c < channels && c < 64; ++c)
            channelReaders.push_back(std::make_unique<LtcChannelReader>(track.sampleRate));
        SoundRequest request;
        request.track = t;
        request.maxSamples = std::max<int64_t>(1, static_cast<int64_t>(seconds * static_cast<double>(track.sampleRate)));
        const auto lookEnd = static_cast<int64_t>(firstLook * static_cast<double>(track.sampleRate));
        bool cancelled = false;
        SoundResult result = reader.decode(request, [&](const SoundBlock& block) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                cancelled = true;
                return false;
            }
            size_t n = std::min(block.channels.size(), channelReaders.size());
            bool enough = false;
            bool promising = false;
            for (size_t c = 0; c < n; ++c) {
                if (block.silent) channelReaders[c]->writeSilence(block.frames, block.position);
                else channelReaders[c]->write(block.channels[c], block.frames, block.position);
                enough = enough || channelReaders[c]->measured();
                promising = promising || channelReaders[c]->promising();
            }
            return !enough && (promising || block.position + block.frames < lookEnd);
        });
        if (cancelled) return {};
        for (size_t c = 0; c < channelReaders.size(); ++c) {
            if (auto run = channelReaders[c]->run()) {
                scan.found = LtcFound{t, static_cast<int64_t>(c), fileChannel + static_cast<int64_t>(c), track.sampleRate, *run};
                return scan;
            }
        }
        if (result.problem && !firstProblem) firstProblem = result.problem;
        if (result.samples > 0) anyRead = true;
        fileChannel += channels;
    }
    if (!anyRead) scan.problem = firstProblem;
    return scan;
}

}  // namespace tallyhive
