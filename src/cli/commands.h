#pragma once

#include <span>
#include <string>

#include "cli/console.h"

namespace tallyhive {

// One function per command; `words` are the words after the command's name. Each returns the exit
// status, 0 on success, and throws CommandError when it cannot do its work.
namespace Commands {

int merge(std::span<const std::string> words, const Console& console);
int probe(std::span<const std::string> words, const Console& console);
int plan(std::span<const std::string> words, const Console& console);
int exportSequence(std::span<const std::string> words, const Console& console);
int link(std::span<const std::string> words, const Console& console);
int demo(std::span<const std::string> words, const Console& console);

}  // namespace Commands

// The whole command line after the program's name: dispatches to the command, prints help and
// every CommandError's text, and returns the exit status.
int runCommandLine(std::span<const std::string> args, const Console& console);

}  // namespace tallyhive
