#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>

namespace tallyhive {

// How a staged file waits beside its target before it replaces it.
enum class Staging {
    // An unnamed file (O_TMPFILE) where the file system allows it, so that a process killed while
    // writing leaves nothing behind; the named form elsewhere.
    unnamedWherePossible,
    // A hidden ".NAME.XXXXXX.tmp" beside the target, which any POSIX file system takes. It is
    // removed on failure and when the process is ended by SIGTERM or SIGINT; only SIGKILL or a
    // power cut leaves it.
    named,
};

// Who may read a file written here.
enum class Readers {
    asBefore,   // a replaced file keeps its permission bits; a new one gets what the umask leaves
    ownerOnly,  // mode 0600 from the moment the staged file exists: for secrets
};

// The new content of one file, written and flushed to disk but not yet in place, so that several
// files can be checked and staged before any of them is replaced. The target is resolved when
// staging: a symbolic link is followed to the file it names (the link stays a link), and only a
// regular file or a missing one can be a target (a folder is errc::is_a_directory, a device, pipe
// or socket FileError::notRegularFile). A replaced file keeps its permission bits. Dropped
// without commit(), the staged file disappears and the target stays as it was.
class StagedFile {
public:
    // Empty with `error` set when the bytes could not be written (no folder, no space, no right).
    static StagedFile stage(const std::filesystem::path& target, std::string_view bytes, std::error_code& error,
                            Staging staging = Staging::unnamedWherePossible, Readers readers = Readers::asBefore);

    StagedFile();
    StagedFile(StagedFile&&) noexcept;
    StagedFile& operator=(StagedFile&&) noexcept;
    ~StagedFile();

    // Puts the staged content in place of the target in one step, so that a reader, a crash or a
    // power cut sees the old file or the whole new one, and flushes the folder. Once only.
    std::error_code commit();

    // Puts every one of `files` in place, all or none: each first gets a hidden name beside its
    // target, and each existing target but the last a second name to come back to, so that what
    // needs room or rights fails before any target changes; then all are renamed, and when a
    // rename fails the targets renamed before it are put back as they were. On failure `failed`
    // is the index of the file that failed, and no file is committed. Once only.
    static std::error_code commitAll(std::span<StagedFile> files, size_t& failed);

    // The file that commit() replaces: the target with its links followed.
    const std::filesystem::path& destination() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A hidden name beside `target`, different every time, for a file on its way to replacing it: folder
// scans pass it by, and it is short enough for any file system's 255-byte names however long the
// target's name is.
std::filesystem::path temporaryNameBeside(const std::filesystem::path& target);

// Replaces `target` with `bytes` whole or not at all: stage, then commit. Returns the error, or an
// empty code; on failure the target is untouched and no temporary file is left behind.
std::error_code writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                    Staging staging = Staging::unnamedWherePossible,
                                    Readers readers = Readers::asBefore);

}  // namespace tallyhive
