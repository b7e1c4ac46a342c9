/*
 * Scans a card folder for a command and reports an unusable one as a CommandError. The folder is
 * opened once as a probe, then scanned in parallel while SIGINT only sets a flag that the scan is
 * given. That flag is looked at before the results are judged.
 */
#include "cli/card_folder.h"

#include <atomic>
#include <csignal>
#include <system_error>

#include "cli/command_error.h"
#include "session/counted.h"
#include "cli/reader_threads.h"
#include "media/media_reader.h"

namespace tallyhive::CardFolder {
namespace {

// At file scope because a signal handler receives nothing but the signal number.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onInterrupt(int) { interrupted.store(true, std::memory_order_relaxed); }

// While a scan runs, Ctrl-C asks it to stop instead of killing the process, so the command ends
// with its own message. Everywhere else Ctrl-C keeps its usual effect.
class InterruptScope {
public:
    InterruptScope() {
        // Cleared before the handler goes in: a Ctrl-C from an earlier scan must not stop this
        // one, and one arriving after installation must not be wiped.
        interrupted.store(false);
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        installed_ = sigaction(SIGINT, &action, &previous_) == 0;
    }
    ~InterruptScope() {
        // `previous_` was filled only if the installation succeeded.
        if (installed_) sigaction(SIGINT, &previous_, nullptr);
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

std::string shown(const std::filesystem::path& folder) { return folder.string(); }

}  // namespace

std::string problem(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    if (!error) return {};
    return "Could not read the folder " + shown(folder) + ": " + error.message() + ".";
}

FolderContents read(const std::filesystem::path& folder, const std::string& label, ProgressLine& progress) {
    if (std::string why = problem(folder); !why.empty()) throw CommandError::input(why);

    FolderContents found;
    {
        InterruptScope scope;
        // Paths in the plans and the export read as the user would write them: no "." or "..".
        std::error_code error;
        // Normalising works on the text alone, without consulting the disk: "/cards/./a/../b"
        // becomes "/cards/b". If no absolute path can be made, the folder is scanned as given.
        std::filesystem::path absolute = std::filesystem::absolute(folder, error).lexically_normal();
        found = MediaReader::scanInParallel(
            error ? folder : absolute, ReaderThreads::start,
            [&](size_t done, size_t total) {
                progress.show(label + ": " + countedOf(done, total, "file") + " read");
            },
            &interrupted);
        progress.clear();
        // Tested ahead of the checks below, since a scan cut short may hold no clips and would be
        // reported as an empty folder.
        if (interrupted.load()) throw CommandError::interrupted();
    }
    if (found.clips.empty() && found.unreadable.empty() && found.unreadableFolders.empty() && found.proxies.empty())
        throw CommandError::input(shown(folder) + ": No video or WAV files found in this folder.");
    if (found.clips.empty())
        throw CommandError::input(shown(folder) + ": " + unreadableWarning(found) +
                                  " No other video or WAV files are in this folder.");
    return found;
}

}  // namespace tallyhive::CardFolder
