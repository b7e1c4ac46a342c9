// Writes a 16-bit PCM WAV file with linear timecode from libltc's encoder on one channel, for the
// tests and benchmarks; ffmpeg muxes it into movies. The other channels carry music (a few notes
// with a beat), so that a reader must tell timecode from a busy channel.
//
//   ltc_fixture_writer OUT.wav FPS START [options]
//     FPS        24, 25, 30, 23.976, 29.97 (29.97 writes drop-frame)
//     START      HH:MM:SS:FF, the first LTC frame's timecode
//     --seconds S        length of the file (default 4)
//     --rate R           sample rate (default 48000)
//     --channels N       channel count (default 2)
//     --ltc-channel C    the channel that carries LTC, from 0 (default 0)
//     --level DB         LTC level in dBFS (default -6)
//     --invert           phase reversed
//     --delay FRAMES     silence before the LTC starts, in whole LTC frames (default 0)
//     --no-ltc           music on every channel, no timecode at all

#include <ltc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void le(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

int usage() {
    std::fputs("usage: ltc_fixture_writer OUT.wav FPS HH:MM:SS:FF [--seconds S] [--rate R] [--channels N]\n"
               "       [--ltc-channel C] [--level DB] [--invert] [--delay FRAMES] [--no-ltc]\n",
               stderr);
    return 2;
}

// Notes of a few hundred hertz, changing four times a second, on a beat: LTC's own band, so a
// careless reader would find edges in it.
double music(int64_t i, double rate, int64_t channel) {
    static const double notes[] = {220.0, 277.18, 329.63, 440.0, 554.37, 659.25, 880.0, 1046.5};
    double t = static_cast<double>(i) / rate;
    auto step = static_cast<int64_t>(t * 4);
    double f1 = notes[(step * 3 + channel) % 8];
    double f2 = notes[(step * 5 + 2) % 8] * 2;
    double beat = std::exp(-8.0 * std::fmod(t, 0.5));
    return 0.35 * beat * std::sin(2 * M_PI * f1 * t) + 0.2 * std::sin(2 * M_PI * f2 * t) +
           0.1 * std::copysign(1.0, std::sin(2 * M_PI * 1200 * t)) * beat;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const char* out = argv[1];
    const double fps = std::atof(argv[2]);
    unsigned h = 0, m = 0, s = 0, f = 0;
    if (std::sscanf(argv[3], "%u:%u:%u%*[:;]%u", &h, &m, &s, &f) != 4) return usage();
    double seconds = 4;
    int rate = 48000;
    int channels = 2;
    int ltcChannel = 0;
    double level = -6;
    bool invert = false;
    int delay = 0;
    bool ltc = true;
    for (int a = 4; a < argc; ++a) {
        std::string flag = argv[a];
        auto next = [&]() -> const char* { return a + 1 < argc ? argv[++a] : "0"; };
        if (flag == "--seconds") seconds = std::atof(next());
        else if (flag == "--rate") rate = std::atoi(next());
        else if (flag == "--channels") channels = std::atoi(next());
        else if (flag == "--ltc-channel") ltcChannel = std::atoi(next());
        else if (flag == "--level") level = std::atof(next());
        else if (flag == "--invert") invert = true;
        else if (flag == "--delay") delay = std::atoi(next());
        else if (flag == "--no-ltc") ltc = false;
        else return usage();
    }
    if (fps <= 0 || rate <= 0 || channels < 1 || ltcChannel < 0 || ltcChannel >= channels) return usage();

    const auto total = static_cast<int64_t>(seconds * rate);
    std::vector<double> timecode(static_cast<size_t>(total), 0.0);
    if (ltc) {
        // The encoder's 8-bit output is 0 dB at a swing of 127 around 128; the level is applied here in
        // floating point so that even -40 dB keeps its shape.
        const bool pal = std::fabs(fps - 25) < 0.01;
        const bool film = fps < 24.5;
        LTCEncoder* encoder = ltc_encoder_create(rate, fps, pal ? LTC_TV_625_50 : film ? LTC_TV_FILM_24 : LTC_TV_525_60, 0);
        if (!encoder) return 1;
        ltc_encoder_set_volume(encoder, 0.0);
        SMPTETimecode start{};
        std::strcpy(start.timezone, "+0000");
        start.hours = static_cast<unsigned char>(h);
        start.mins = static_cast<unsigned char>(m);
        start.secs = static_cast<unsigned char>(s);
        start.frame = static_cast<unsigned char>(f);
        ltc_encoder_set_timecode(encoder, &start);
        const double gain = std::pow(10.0, level / 20.0) * (invert ? -1.0 : 1.0);
        auto at = static_cast<int64_t>(std::llround(delay * rate / fps));
        while (at < total) {
            ltc_encoder_encode_frame(encoder);
            ltcsnd_sample_t* buffer = nullptr;
            int size = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
            for (int i = 0; i < size && at < total; ++i, ++at)
                timecode[static_cast<size_t>(at)] = gain * (static_cast<double>(buffer[i]) - 128.0) / 127.0;
            ltc_encoder_inc_timecode(encoder);
        }
        ltc_encoder_free(encoder);
    }

    std::string data;
    data.reserve(static_cast<size_t>(total * channels * 2));
    for (int64_t i = 0; i < total; ++i) {
        for (int c = 0; c < channels; ++c) {
            double v = ltc && c == ltcChannel ? timecode[static_cast<size_t>(i)] : music(i, rate, c);
            long q = std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767.0);
            le(data, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(q))), 2);
        }
    }
    std::string file = "RIFF";
    le(file, static_cast<uint32_t>(36 + data.size()), 4);
    file += "WAVEfmt ";
    le(file, 16, 4);
    le(file, 1, 2);
    le(file, static_cast<uint32_t>(channels), 2);
    le(file, static_cast<uint32_t>(rate), 4);
    le(file, static_cast<uint32_t>(rate * channels * 2), 4);
    le(file, static_cast<uint32_t>(channels * 2), 2);
    le(file, 16, 2);
    file += "data";
    le(file, static_cast<uint32_t>(data.size()), 4);
    file += data;
    FILE* output = std::fopen(out, "wb");
    if (!output) return 1;
    bool written = std::fwrite(file.data(), 1, file.size(), output) == file.size();
    return std::fclose(output) == 0 && written ? 0 : 1;
}
