// Any text as tallyhive-phone's script. Every step read must be one the phone can carry out: a delay
// its timer holds, a scan's timecode that reads, a label without the script's own separators.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "time/timecode.h"
#include "tools/phone/phone_options.h"

using namespace tallyhive;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = phone::parseScript(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto* steps = std::get_if<std::vector<phone::Step>>(&parsed);
    if (!steps) return 0;
    for (const phone::Step& step : *steps) {
        check(step.delay >= 0 && step.delay * 1000 <= INT_MAX);
        check((step.kind == SyncEvent::Kind::tcScan) == step.timecode.has_value());
        if (step.timecode) check(Timecode::parse(*step.timecode).has_value());
        if (step.label) {
            check(step.kind == SyncEvent::Kind::marker && !step.label->empty());
            check(step.label->find_first_of("\n;#") == std::string::npos);
        }
    }
    return 0;
}
