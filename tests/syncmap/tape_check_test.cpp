/*
 * Pins down the exact text otherTapeWarning returns for the takes of one card, or that it stays
 * silent. Each row lists takes and the warning expected of them; warningOf turns the list into the
 * pointers the check wants. Together the rows fix which tape counts as the card's: the commonest,
 * even when another is met first, and on a tie the one met first.
 */
#include "syncmap/tape_check.h"

#include <gtest/gtest.h>

namespace tallyhive::SyncMap {
namespace {

// An empty tape stands for a file that names no roll; C1.MOV in the second row shows that such a
// file raises no warning beside named ones.
ClipFile take(const std::string& name, const std::string& tape) {
    ClipFile file{"/card/" + name, 10, 0};
    file.audioOnly = true;
    file.recorder.tape = tape;
    return file;
}

// The loop has to run by reference: a copy of each file would leave its pointer dangling once the
// loop moves on.
std::optional<std::string> warningOf(const std::vector<ClipFile>& files) {
    std::vector<const ClipFile*> pointers;
    for (const ClipFile& file : files) pointers.push_back(&file);
    return otherTapeWarning(pointers);
}

TEST(TapeCheck, WarnsOfTakesOnAnotherRollThanTheCards) {
    const struct {
        const char* why;
        std::vector<ClipFile> files;
        std::optional<std::string> warning;
    } cases[] = {
        {"no roll named", {take("T1.WAV", ""), take("T2.WAV", "")}, std::nullopt},
        {"one roll", {take("T1.WAV", "DAY01"), take("T2.WAV", "DAY01"), take("C1.MOV", "")}, std::nullopt},
        {"one take of another day",
         {take("T1.WAV", "DAY02"), take("T2.WAV", "DAY01"), take("T3.WAV", "DAY01")},
         "T1.WAV is on tape DAY02, the rest of this card on DAY01: a roll of another day?"},
        {"as many of each: the first met is the card's",
         {take("T1.WAV", "A"), take("T2.WAV", "B")},
         "T2.WAV is on tape B, the rest of this card on A: a roll of another day?"},
        {"many, the first three named",
         {take("T1.WAV", "D1"), take("T2.WAV", "D1"), take("T3.WAV", "D1"), take("T4.WAV", "D1"),
          take("T5.WAV", "D1"), take("U1.WAV", "D2"), take("U2.WAV", "D2"), take("U3.WAV", "D3"),
          take("U4.WAV", "D3")},
         "4 takes are on another tape than D1, the rest of this card's: U1.WAV (D2), U2.WAV (D2), U3.WAV "
         "(D3) and 1 "
         "more. Rolls of another day?"},
    };
    for (const auto& c : cases) EXPECT_EQ(warningOf(c.files), c.warning) << c.why;
}

}  // namespace
}  // namespace tallyhive::SyncMap
