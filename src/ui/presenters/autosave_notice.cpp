/*
 * Words what the desk says of the automatic copy when it cannot be written, when it works again
 * and when the last save fails. The functions only build text from the folder and the system's
 * reason; when to show it is up to the caller.
 */
#include "ui/presenters/autosave_notice.h"

namespace tallyhive {

std::optional<DiscoveryNotice> autosaveNotice(const std::optional<std::string>& problem,
                                              const std::filesystem::path& folder) {
    // The notice depends on `problem` alone, so passing the latest state each time also clears it.
    if (!problem) return std::nullopt;
    return DiscoveryNotice{
        "THE SESSION IS NOT BEING SAVED",
        "The automatic copy in " + folder.string() + " could not be written (" + *problem +
            "). What the phones send is kept only in memory until it is, and this laptop keeps trying. "
            "Free space on that disk, and tell the crew to keep their phones' logs until the end."};
}

std::string autosaveRecoveredText(const std::filesystem::path& folder) {
    return "The automatic copy in " + folder.string() + " is written again.";
}

std::string finalSaveFailureText(const std::string& problem, const std::filesystem::path& folder) {
    return "The session's last save in " + folder.string() + " failed (" + problem +
           "), so the copy there misses what came in since it last worked. Collect every phone's log and "
           "combine them with \"tallyhive merge\".";
}

}  // namespace tallyhive
