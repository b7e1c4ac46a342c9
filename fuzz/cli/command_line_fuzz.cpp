// Any words to the command line's parsers: the option parser with every command's options, the
// --camera CAM=FOLDER resolver against a session of awkward camera names, and the escaping of
// names for the terminal. Words are the input split at zero bytes. A refusal is a CommandError;
// anything else thrown, or a fault, is a bug. What parses must keep every word somewhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/camera_choice.h"
#include "cli/command_error.h"
#include "cli/visible_text.h"

using namespace tallyhive;

namespace {

constexpr OptionSpec exportSpecs[] = {{"camera", 0, true, true}, {"output", 'o', true}, {"svg", 0, true}, {"json"}};

const SessionDoc& session() {
    static const SessionDoc doc = [] {
        SessionDoc made = SessionDoc::create("FUZZ", FrameRate::pal, 1772870400);
        for (const char* name : {"CAM A", "A=B", "A", "=", "CAM A", ""})
            made.cameras.push_back(Camera::create(name, Camera::Link::wifi));
        return made;
    }();
    return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) words.emplace_back();
        else words.back() += static_cast<char>(data[i]);
    }
    (void)wantsHelp(words);
    for (const std::string& word : words) {
        for (char c : visible(word))
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
    try {
        Arguments args = Arguments::parse("export", words, exportSpecs);
        size_t kept = args.positionals.size();
        for (const auto& [name, values] : args.options) kept += values.size();
        if (kept > words.size()) std::abort();
        (void)args.value("output");
        std::vector<CameraChoice> choices = CameraChoice::resolve("export", session(), args.values("camera"));
        if (choices.size() > args.values("camera").size()) std::abort();
    } catch (const CommandError& refused) {
        if (refused.status() != CommandError::usageStatus) std::abort();
    }
    return 0;
}
