/*
 * Keeps temporary files' paths in a fixed table that a signal handler walks, unlinking the ready
 * ones before the signal ends the process. Constructing a TemporaryCleanup claims a slot and
 * destroying it frees the slot; the first holder installs the handler and the last one takes it
 * out. The mutex guards only that counting, and the handler never takes it.
 */
#include "os/temporary_cleanup.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace tallyhive {
namespace {

constexpr int slotCount = 32;
constexpr int watchedSignals[] = {SIGTERM, SIGINT};

// Fixed buffers, not heap strings: the handler may run while another thread lets go of its file,
// and must never read freed memory.
struct Slot {
    std::atomic<bool> used{false};
    // Set only once `path` is complete, so the handler skips a slot that is claimed but still
    // being filled.
    std::atomic<bool> ready{false};
    char path[PATH_MAX] = {};
};
std::array<Slot, slotCount> slots;

std::mutex installMutex;
int watchers = 0;
std::array<bool, std::size(watchedSignals)> installed{};

// The signal stays blocked while its handler runs, so the raised one waits and ends the process on
// return.
extern "C" void removeTemporariesAndEnd(int signal) {
    const int saved = errno;
    for (Slot& slot : slots)
        if (slot.ready.load()) ::unlink(slot.path);
    // Then end as the signal would have ended the process without us.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = saved;
}

void install() {
    for (size_t i = 0; i < std::size(watchedSignals); ++i) {
        struct sigaction current {};
        if (sigaction(watchedSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        for (int other : watchedSignals) sigaddset(&action.sa_mask, other);
        installed[i] = sigaction(watchedSignals[i], &action, nullptr) == 0;
    }
}

void uninstall() {
    for (size_t i = 0; i < std::size(watchedSignals); ++i) {
        if (!installed[i]) continue;
        installed[i] = false;
        // Someone who took the signal over meanwhile keeps it.
        struct sigaction current {};
        if (sigaction(watchedSignals[i], nullptr, &current) == 0 && current.sa_handler == removeTemporariesAndEnd)
            std::signal(watchedSignals[i], SIG_DFL);
    }
}

}  // namespace

TemporaryCleanup::TemporaryCleanup(const std::filesystem::path& temporary) {
    const std::string& text = temporary.native();
    // A path this long would not fit with its terminating null; slot_ stays -1 and the destructor
    // then does nothing.
    if (text.size() >= PATH_MAX) return;
    for (int i = 0; i < slotCount; ++i) {
        bool expected = false;
        if (!slots[i].used.compare_exchange_strong(expected, true)) continue;
        std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
        slots[i].ready.store(true);
        slot_ = i;
        break;
    }
    if (slot_ < 0) return;
    std::lock_guard lock(installMutex);
    if (watchers++ == 0) install();
}

TemporaryCleanup::~TemporaryCleanup() {
    if (slot_ < 0) return;
    // `ready` goes first: once `used` is false, another thread may claim the slot and overwrite
    // its path.
    slots[slot_].ready.store(false);
    slots[slot_].used.store(false);
    std::lock_guard lock(installMutex);
    if (--watchers == 0) uninstall();
}

}  // namespace tallyhive
