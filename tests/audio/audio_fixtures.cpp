/*
 * Makes sound and movie files for tests by running ffmpeg, sox and the LTC writer program, and
 * returns their paths. Each public function keeps a static map from a key describing the request
 * to the file made for it, so a repeated request gets the earlier file back. A mutex guards each
 * map and stays locked while the file is written, so parallel calls to one function wait for each
 * other. A tool that fails is reported as a test failure, yet its path is still stored and
 * returned, and later requests do not run the tool again.
 */
#include "audio/audio_fixtures.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/quiet_run.h"


namespace fs = std::filesystem;

namespace tallyhive::testing {
namespace {

// A fixture fixed in advance: the file name is also the key that soundFixture() looks up, and the
// arguments are a whole command line, program first.
struct Recipe {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the output file
};

// Surrounds the arguments with the options common to the ffmpeg runs here: -nostdin keeps ffmpeg
// from reading the test runner's input, and -y overwrites an existing file instead of asking.
std::vector<std::string> ffmpeg(std::initializer_list<std::string> args) {
    std::vector<std::string> all{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), args);
    all.push_back("@");
    return all;
}

// Two seconds of a 440 Hz tone on the first channel and 1 kHz on the second, in every container the
// reader handles; a movie's picture is a small test pattern.
std::vector<std::string> tones(std::initializer_list<std::string> output, bool picture, int rate = 48000) {
    const std::string r = std::to_string(rate);
    std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    if (picture) args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2"});
    // The picture, when there is one, is input 0 and pushes the tones to inputs 1 and 2; without
    // it they are 0 and 1, so the merge filter has to name different inputs.
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=f=440:r=" + r + ":d=2", "-f", "lavfi", "-i",
                             "sine=f=1000:r=" + r + ":d=2", "-filter_complex",
                             picture ? "[1][2]amerge=inputs=2[a]" : "[0][1]amerge=inputs=2[a]"});
    // MXF wants the picture first.
    if (picture) args.insert(args.end(), {"-map", "0:v"});
    args.insert(args.end(), {"-map", "[a]"});
    args.insert(args.end(), output);
    args.push_back("@");
    return args;
}

// Half a second of noise on the first channel and a tone on the others, full scale, so every bit of a
// sample format is used.
std::vector<std::string> noise(int channels, int rate, std::initializer_list<std::string> output) {
    // One expression per channel, separated by "|". random(0) lies between 0 and 1, so doubling it
    // and taking away 1 spans -1 to 1. Three channels give noise, a 300 Hz sine and a 600 Hz sine.
    std::string exprs = "random(0)*2-1";
    for (int c = 1; c < channels; ++c) exprs += "|sin(2*PI*" + std::to_string(300 * c) + "*t)";
    std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                  "aevalsrc=exprs=" + exprs + ":s=" + std::to_string(rate) + ":d=0.5"};
    args.insert(args.end(), output);
    args.push_back("@");
    return args;
}

// Digital silence with a burst of noise in its middle: what a recorder writes before and after a take.
std::vector<std::string> silenceAround(int channels, std::initializer_list<std::string> output) {
    std::string exprs;
    // The commas are escaped because a bare one would end the filter in ffmpeg's graph syntax. The
    // burst runs from 0.3 to 0.45 s of the 0.7 s file.
    for (int c = 0; c < channels; ++c) exprs += std::string(c ? "|" : "") + "if(between(t\\,0.3\\,0.45)\\,random(" + std::to_string(c) + ")*2-1\\,0)";
    std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                  "aevalsrc=exprs=" + exprs + ":s=48000:d=0.7"};
    args.insert(args.end(), output);
    args.push_back("@");
    return args;
}

const std::vector<Recipe>& recipes() {
    // A time_reference counts samples since midnight: 172800000 at 48000 Hz is 3600 s, or
    // 01:00:00, and 4800 is 0.1 s. The sox rows are written out in full because sox wants its
    // effect after the output file, so "@" cannot come last.
    static const std::vector<Recipe> table{
        {"tones.wav", tones({"-c:a", "pcm_s24le"}, false)},
        {"tones_rf64.wav", tones({"-c:a", "pcm_s16le", "-rf64", "always"}, false)},
        {"tones_bwf.wav", tones({"-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", "time_reference=172800000"}, false)},
        {"tones_44k.wav", tones({"-c:a", "pcm_f32le"}, false, 44100)},
        {"tones.mov", tones({"-c:v", "mpeg4", "-c:a", "pcm_s16le"}, true)},
        {"tones.mp4", tones({"-c:v", "mpeg4", "-c:a", "aac"}, true)},
        {"tones.mxf", tones({"-c:v", "mpeg2video", "-c:a", "pcm_s16le"}, true)},
        {"pcm_u8_mono.wav", noise(1, 22050, {"-c:a", "pcm_u8"})},
        {"pcm_s16.wav", noise(2, 48000, {"-c:a", "pcm_s16le"})},
        {"pcm_s24_96k.wav", noise(2, 96000, {"-c:a", "pcm_s24le"})},
        {"pcm_s32.wav", noise(2, 44100, {"-c:a", "pcm_s32le"})},
        {"pcm_f32.wav", noise(2, 48000, {"-c:a", "pcm_f32le"})},
        {"pcm_f64_8k.wav", noise(1, 8000, {"-c:a", "pcm_f64le"})},
        {"pcm_s24_6ch.wav", noise(6, 48000, {"-c:a", "pcm_s24le"})},
        {"pcm_s24_rf64.wav", noise(2, 48000, {"-c:a", "pcm_s24le", "-rf64", "always"})},
        {"pcm_s16_bwf.wav", noise(2, 48000, {"-c:a", "pcm_s16le", "-write_bext", "1", "-metadata", "time_reference=4800"})},
        {"silence_s24.wav", silenceAround(2, {"-c:a", "pcm_s24le"})},
        {"silence_f32.wav", silenceAround(1, {"-c:a", "pcm_f32le"})},
        {"silence_u8.wav", silenceAround(1, {"-c:a", "pcm_u8"})},
        {"sox_s24_3ch.wav", {"sox", "-n", "-r", "32000", "-b", "24", "-c", "3", "@", "synth", "0.5", "whitenoise"}},
        {"sox_f32.wav", {"sox", "-n", "-r", "48000", "-e", "floating-point", "-b", "32", "-c", "2", "@", "synth", "0.5", "whitenoise"}},
        {"sox_u8_odd.wav", {"sox", "-n", "-r", "11025", "-b", "8", "-c", "1", "@", "synth", "0.5001", "whitenoise"}},
        {"picture.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4"})},
    };
    return table;
}

}  // namespace

const fs::path& soundFixture(std::string_view name) {
    static std::mutex mutex;
    // std::less<> lets find() take the string_view without building a string. Map entries stay
    // where they are as others are added, so the returned references outlive the lock.
    static std::map<std::string, fs::path, std::less<>> made;
    std::lock_guard lock(mutex);
    if (auto it = made.find(name); it != made.end()) return it->second;
    for (const Recipe& recipe : recipes()) {
        if (recipe.name != name) continue;
        fs::path out = scratch() / "sound" / recipe.name;
        fs::create_directories(out.parent_path());
        // A copy, because the recipe table is shared and must keep its "@" marks.
        std::vector<std::string> args = recipe.args;
        for (std::string& a : args)
            if (a == "@") a = out.string();
        if (!runsQuietly(args) || !fs::exists(out)) ADD_FAILURE() << "could not write fixture " << name;
        return made.emplace(std::string(name), out).first->second;
    }
    ADD_FAILURE() << "no fixture named " << name;
    return made.emplace(std::string(name), fs::path()).first->second;
}

const fs::path& ltcFixture(const std::vector<std::string>& writerArgs, const std::string& videoRate,
                           const std::vector<std::string>& muxArgs) {
    static std::mutex mutex;
    static std::map<std::string, fs::path> made;
    // The "mux " prefix keeps a writer argument and an equal mux argument from giving the same
    // key.
    std::string key = videoRate;
    for (const std::string& a : writerArgs) key += "|" + a;
    for (const std::string& a : muxArgs) key += "|mux " + a;
    std::lock_guard lock(mutex);
    if (auto it = made.find(key); it != made.end()) return it->second;

    const fs::path folder = scratch() / "ltc";
    fs::create_directories(folder);
    // Each request that gets this far adds one entry under the lock, so the map's size is a fresh
    // number: ltc0, then ltc1.
    const std::string stem = "ltc" + std::to_string(made.size());
    fs::path wav = folder / (stem + ".wav");
    std::vector<std::string> args{LTC_FIXTURE_WRITER, wav.string()};
    args.insert(args.end(), writerArgs.begin(), writerArgs.end());
    if (!runsQuietly(args)) ADD_FAILURE() << "ltc_fixture_writer failed for " << key;
    // Without a video rate the bare WAV is the result, and muxArgs have no effect beyond the key.
    if (videoRate.empty()) return made.emplace(key, wav).first->second;

    fs::path movie = folder / (stem + ".mov");
    // The test pattern has no duration and would run on without end; -shortest stops the movie
    // where the sound stops.
    std::vector<std::string> mux{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                 "testsrc=size=160x120:rate=" + videoRate, "-i", wav.string(), "-map", "0:v", "-map", "1:a",
                                 "-shortest", "-c:v", "mpeg4", "-c:a", "pcm_s16le"};
    mux.insert(mux.end(), muxArgs.begin(), muxArgs.end());
    mux.push_back(movie.string());
    if (!runsQuietly(mux)) ADD_FAILURE() << "ffmpeg could not mux " << key;
    return made.emplace(key, movie).first->second;
}

// Lays a cut of a speech recording and generated LTC side by side. Each string in `tracks` is one
// audio track and each character one channel of it: 'S' for speech, anything else for LTC.
const fs::path& speechBesideLtc(const SpeechBesideLtc& made) {
    static std::mutex mutex;
    static std::map<std::string, fs::path> files;
    std::string key = made.speech.string() + "|" + std::to_string(made.from) + "|" + std::to_string(made.seconds) +
                      "|" + std::to_string(made.gain) + "|" + made.ltcStart + "|" + made.name;
    for (const std::string& t : made.tracks) key += "|track " + t;
    for (const std::string& a : made.muxArgs) key += "|mux " + a;
    {
        // Released before ltcFixture() takes its own mutex, so the two locks are never held
        // together.
        std::lock_guard lock(mutex);
        if (auto it = files.find(key); it != files.end()) return it->second;
    }
    const fs::path& ltc = ltcFixture({"25", made.ltcStart, "--seconds", std::to_string(made.seconds), "--channels", "1"});

    std::lock_guard lock(mutex);
    // A folder for each file lets the output keep exactly the name the caller asked for, even when
    // two requests share it.
    const fs::path folder = scratch() / ("ltc-beside-" + std::to_string(files.size()));
    fs::create_directories(folder);
    const fs::path out = folder / made.name;
    const bool movie = out.extension() == ".mov";
    // -ss and -t stand before the first -i, so they cut the speech and leave the LTC input whole.
    std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                  "-ss", std::to_string(made.from), "-t", std::to_string(made.seconds),
                                  "-i", made.speech.string(), "-i", ltc.string()};
    if (movie)
        args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + std::to_string(made.seconds)});
    // An ffmpeg filter output can feed just one input, so each channel needs its own copy; these
    // counts say how many copies asplit must make.
    size_t speeches = 0, ltcs = 0;
    for (const std::string& t : made.tracks)
        for (char c : t) ++(c == 'S' ? speeches : ltcs);
    // Tracks {"SL", "S"} give two speech copies and one of LTC: [s0] and [l0] merge into [t0], and
    // [s1] passes through to [t1]. At least one copy is made even when no track wants it, because
    // asplit needs an output.
    std::string graph = "[0:a]pan=mono|c0=c0,volume=" + std::to_string(made.gain) + ",asplit=" +
                        std::to_string(std::max<size_t>(speeches, 1));
    for (size_t i = 0; i < std::max<size_t>(speeches, 1); ++i) graph += "[s" + std::to_string(i) + "]";
    graph += ";[1:a]asplit=" + std::to_string(std::max<size_t>(ltcs, 1));
    for (size_t i = 0; i < std::max<size_t>(ltcs, 1); ++i) graph += "[l" + std::to_string(i) + "]";
    std::vector<std::string> maps;
    // The picture was added as the third input, hence 2, and is mapped first so that it becomes
    // the movie's first stream.
    if (movie) maps.insert(maps.end(), {"-map", "2:v"});
    size_t s = 0, l = 0;
    for (size_t t = 0; t < made.tracks.size(); ++t) {
        std::string inputs;
        for (char c : made.tracks[t]) inputs += c == 'S' ? "[s" + std::to_string(s++) + "]" : "[l" + std::to_string(l++) + "]";
        const std::string label = "[t" + std::to_string(t) + "]";
        // amerge needs two inputs or more, so a track of one channel goes through anull, which
        // changes nothing but gives it the [t] label to map.
        graph += ";" + inputs +
                 (made.tracks[t].size() > 1 ? "amerge=inputs=" + std::to_string(made.tracks[t].size()) : "anull") + label;
        maps.insert(maps.end(), {"-map", label});
    }
    // Outputs of asplit that no track takes still need a sink.
    for (; s < std::max<size_t>(speeches, 1); ++s) graph += ";[s" + std::to_string(s) + "]anullsink";
    // `l` continues from where the tracks stopped: with tracks {"S"} it is still 0, and the one
    // spare [l0] is drained here.
    for (; l < std::max<size_t>(ltcs, 1); ++l) graph += ";[l" + std::to_string(l) + "]anullsink";
    args.insert(args.end(), {"-filter_complex", graph});
    args.insert(args.end(), maps.begin(), maps.end());
    if (movie) args.insert(args.end(), {"-c:v", "mpeg4"});
    args.insert(args.end(), {"-c:a", "pcm_s16le"});
    // The caller's arguments come after the inputs and just before the output name, so ffmpeg
    // applies them to the output.
    args.insert(args.end(), made.muxArgs.begin(), made.muxArgs.end());
    args.push_back(out.string());
    if (!runsQuietly(args) || !fs::exists(out)) ADD_FAILURE() << "ffmpeg could not write " << key;
    return files.emplace(key, out).first->second;
}

}  // namespace tallyhive::testing
