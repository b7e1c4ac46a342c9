#include "syncmap/chapters.h"

#include "bytes/ascii.h"
#include "time/rounding.h"

#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhive::SyncMap {
namespace {

// A creation time is stamped in whole seconds: a chapter's lies within this of its predecessor's end.
constexpr double kCreationSlack = 1.0;

bool digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string lowerOf(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

// What names a chapter: the take it belongs to and its place in it. GoPro's names are chapters by
// themselves; a "_001" part may also be a take of its own, so its times must not say otherwise.
struct ChapterName {
    std::string take;
    int number = 0;
    bool certain = false;
};

std::optional<ChapterName> chapterName(const ClipFile& file) {
    const std::string name = file.name();
    const std::string_view stem = std::string_view(name).substr(0, name.find_last_of('.'));
    // GoPro: G, the encoding letter (X HEVC, H AVC, P older), two digits of chapter, four of file; the
    // first chapter of the older naming is GOPR and the file number.
    if (stem.size() == 8 && (stem[0] == 'G' || stem[0] == 'g')) {
        if (equalsIgnoringAsciiCase(stem.substr(0, 4), "gopr") && digits(stem.substr(4)))
            return ChapterName{"GP" + std::string(stem.substr(4)), 0, true};
        const char kind = lowerAscii(stem[1]);
        if ((kind == 'x' || kind == 'h' || kind == 'p') && digits(stem.substr(2))) {
            // GP01xxxx follows GOPRxxxx; GX01xxxx starts its own take.
            const std::string take =
                std::string(kind == 'p' ? "GP" : std::string("G") + kind) + std::string(stem.substr(4));
            return ChapterName{take, std::stoi(std::string(stem.substr(2, 2))), true};
        }
    }
    // RED and others: "_001", "_002" after the take's name.
    if (stem.size() > 4 && stem[stem.size() - 4] == '_' && digits(stem.substr(stem.size() - 3)))
        return ChapterName{lowerOf(stem.substr(0, stem.size() - 4)),
                           std::stoi(std::string(stem.substr(stem.size() - 3))), false};
    return std::nullopt;
}

bool sameFormat(const ClipFile& a, const ClipFile& b) {
    return !a.audioOnly && !b.audioOnly && !a.slowMotion && !b.slowMotion && a.rate == b.rate &&
           a.width == b.width && a.height == b.height;
}

// Whether `b` starts where `a` ends: by timecode to within a frame where both carry one (and their
// creation times do not say otherwise), else by creation time. `known` says whether the files carry
// what it takes to tell.
bool carriesOn(const ClipFile& a, const ClipFile& b, bool* known = nullptr) {
    const bool created = a.created && b.created && std::isfinite(*a.created) && std::isfinite(*b.created);
    // Some cameras stamp every chapter with the take's start, others each with its own.
    const bool createdFits =
        created && (std::fabs(*b.created - (*a.created + a.duration)) <= kCreationSlack ||
                    std::fabs(*b.created - *a.created) <= kCreationSlack);
    if (a.startTC && b.startTC && a.rate) {
        const int64_t base = a.rate->tcBase();
        const int64_t day = Timecode{24, 0, 0, 0, a.startTC->dropFrame}.frameCount(base);
        const int64_t end = (a.startTC->frameCount(base) + roundHalfAway(a.duration * a.rate->tcFps())) % day;
        int64_t gap = std::llabs(b.startTC->frameCount(base) - end);
        gap = std::min(gap, day - gap);
        if (known) *known = true;
        return gap <= 1 && (!created || createdFits);
    }
    if (known) *known = created;
    return created && std::fabs(*b.created - (*a.created + a.duration)) <= kCreationSlack;
}

bool namedInOrder(const ClipFile& a, const ClipFile& b) {
    const auto first = chapterName(a), second = chapterName(b);
    if (!first || !second || first->take != second->take) return false;
    // GoPro's older first chapter, GOPRxxxx, counts as chapter 0 of GPxxxx.
    if (second->number != first->number + 1) return false;
    if (first->certain) return true;
    bool known = false;
    const bool contiguous = carriesOn(a, b, &known);
    return contiguous || !known;
}

}  // namespace

std::vector<std::vector<size_t>> chapterChains(const std::vector<const ClipFile*>& files) {
    std::vector<std::vector<size_t>> chains;
    std::vector<size_t> chain;
    auto close = [&] {
        if (chain.size() >= 2) chains.push_back(chain);
        chain.clear();
    };
    for (size_t i = 0; i < files.size(); ++i) {
        if (!chain.empty()) {
            const ClipFile& before = *files[chain.back()];
            const ClipFile& file = *files[i];
            if (sameFormat(before, file) && (namedInOrder(before, file) || carriesOn(before, file))) {
                chain.push_back(i);
                continue;
            }
            close();
        }
        chain.push_back(i);
    }
    close();
    return chains;
}

}  // namespace tallyhive::SyncMap
