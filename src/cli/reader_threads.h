#pragma once

#include <functional>

namespace tallyhive::ReaderThreads {

// Runs `work` on a thread of the card scan's own and returns at once. Nothing waits for it while
// the command runs: one stuck on a file that never answers must not keep Ctrl-C from ending the
// command. The threads never end before the process does; one whose work is done waits for the
// next. A thread that ends frees its per-thread data (libsrt, loaded with FFmpeg, keeps an object
// per thread) on its way out, and a process exiting meanwhile would find that neither freed nor
// held, which the leak checker reports. Safe to call from any thread.
void start(std::function<void()> work);

}  // namespace tallyhive::ReaderThreads
