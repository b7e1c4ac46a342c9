/*
 * Counts the takes on each named tape, takes the fullest tape as the card's own, and words one
 * warning about the takes on the others.
 */
#include "syncmap/tape_check.h"

#include "session/counted.h"

#include <map>
#include <string_view>

namespace tallyhive::SyncMap {
namespace {

constexpr size_t namedTakes = 3;

}  // namespace

std::optional<std::string> otherTapeWarning(const std::vector<const ClipFile*>& files) {
    std::map<std::string_view, size_t> takesOn;
    std::vector<std::string_view> order;
    for (const ClipFile* file : files) {
        const std::string& tape = file->recorder.tape;
        if (tape.empty()) continue;
        // The old count is zero only at a tape's first take, so `order` lists each tape once, in
        // the order met; its views point into the files' own strings.
        if (takesOn[tape]++ == 0) order.push_back(tape);
    }
    if (order.size() < 2) return std::nullopt;
    std::string_view own = order.front();
    // Only a strictly larger count displaces the earlier tape, so a tie stays with the first met:
    // counts of 2, 3, 3 choose the second.
    for (std::string_view tape : order)
        if (takesOn[tape] > takesOn[own]) own = tape;

    // Never empty from here on, since at least two tapes were met and only one is `own`.
    std::vector<const ClipFile*> others;
    for (const ClipFile* file : files)
        if (!file->recorder.tape.empty() && file->recorder.tape != own) others.push_back(file);
    const std::string ownText(own);
    if (others.size() == 1)
        return others[0]->name() + " is on tape " + others[0]->recorder.tape + ", the rest of this card on " +
               ownText + ": a roll of another day?";
    std::string text = counted(static_cast<int64_t>(others.size()), "take is", "takes are") +
                       " on another tape than " + ownText + ", the rest of this card's: ";
    for (size_t i = 0; i < others.size() && i < namedTakes; ++i)
        text += (i == 0 ? "" : ", ") + others[i]->name() + " (" + others[i]->recorder.tape + ")";
    if (others.size() > namedTakes) text += " and " + std::to_string(others.size() - namedTakes) + " more";
    return text + ". Rolls of another day?";
}

}  // namespace tallyhive::SyncMap
