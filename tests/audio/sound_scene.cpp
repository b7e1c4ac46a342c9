/*
 * Runs shell scripts that synthesize sound files, reads the expected.txt they leave behind into a
 * SoundScene, and keeps each scene in a function-local static, so the tests of a process share one
 * copy. Apart from that, it pipes a file through ffprobe and ffmpeg to build a signature. Paths
 * are shell-quoted before they enter a command line.
 */
#include "audio/sound_scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/scratch_folder.h"

namespace tallyhive::testing {
namespace {

std::string quoted(const std::string& text) {
    std::string out = "'";
    // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buffer[4096];
    size_t got;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, got);
    return text;
}

SoundScene madeBy(const std::string& script, const std::string& folder) {
    SoundScene made;
    made.folder = scratch() / folder;
    const std::string path = std::string(TALLYHIVE_TEST_SOURCE_DIR) + "/audio/" + script;
    const int status =
        std::system((quoted(path) + " " + quoted(made.folder.string()) + " >/dev/null").c_str());
    if (status != 0) throw std::runtime_error(script + " failed: are espeak-ng, sox and ffmpeg installed?");
    std::ifstream expected(made.folder / "expected.txt");
    std::string name;
    double value;
    const std::string ppm = ".ppm";
    // A line "cam.ppm 40" sets ppm["cam"] to 40, while "cam 12.5" sets startInScene["cam"] to
    // 12.5.
    while (expected >> name >> value) {
        if (name.size() > ppm.size() && name.ends_with(ppm))
            made.ppm[name.substr(0, name.size() - ppm.size())] = value;
        else
            made.startInScene[name] = value;
    }
    return made;
}

}  // namespace

double SoundScene::offset(const std::string& clip, const std::string& reference) const {
    // With starts of 12.5 and 10 the result is 2.5; a clip that began before the reference gives a
    // negative offset. An unknown name throws std::out_of_range.
    return startInScene.at(clip) - startInScene.at(reference);
}

const SoundScene& soundScene() {
    // If the script fails, the exception leaves the static uninitialized, so the next call runs
    // the script again.
    static const SoundScene scene = madeBy("make_scene.sh", "scene");
    return scene;
}

const SoundScene& longScene() {
    static const SoundScene scene = madeBy("make_long_scene.sh", "long-scene");
    return scene;
}

Audio::SoundSignature signatureByFfmpeg(const std::filesystem::path& file) {
    const std::string probe = output("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels -of "
                                     "default=nw=1:nk=1 " + quoted(file.string()));
    std::istringstream fields(probe);
    int64_t rate = 0;
    int channels = 0;
    fields >> rate >> channels;
    // When ffprobe prints nothing usable, a value stays zero and ffmpeg is not started.
    if (rate <= 0 || channels <= 0) return {};
    Audio::SignatureBuilder builder(rate, channels);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("ffmpeg -v error -nostdin -i " + quoted(file.string()) + " -map 0:a:0 -f f32le -").c_str(), "r"), pclose);
    std::vector<float> piece(4099);  // an odd size, so that frames split across pieces
    size_t got;
    while (pipe && (got = fread(piece.data(), sizeof(float), piece.size(), pipe.get())) > 0)
        builder.add(std::span<const float>(piece.data(), got));
    return builder.finish();
}

}  // namespace tallyhive::testing
