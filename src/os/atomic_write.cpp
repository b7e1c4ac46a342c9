#include "os/atomic_write.h"

#include "os/file_error.h"
#include "os/random_bytes.h"
#include "os/temporary_cleanup.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyhive {
namespace fs = std::filesystem;

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

std::string randomSuffix() {
    std::array<std::byte, 6> raw{};
    fillRandom(raw);
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    for (std::byte b : raw) out += digits[std::to_integer<unsigned>(b) % 36];
    return out;
}

// The file a write to `target` lands in: symbolic links followed, as far as they lead (a link to a
// file not yet made names the file to make). Absent with `error` for a loop of links.
std::optional<fs::path> followLinks(fs::path target, std::error_code& error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
        std::error_code ignored;
        fs::path next = fs::read_symlink(target, ignored);
        if (ignored) return target;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return std::nullopt;
}

void flushFolder(const fs::path& folder) {
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

// The one hidden name an unnamed file takes on its way over an existing target. Being the same for
// every write of the target, a name left by a writer killed between link and rename is found and
// removed by the next write instead of piling up.
fs::path replacementName(const fs::path& target) {
    return target.parent_path() / ("." + target.filename().string().substr(0, 200) + ".tallyhive-replace.tmp");
}

// Removes `name` when it was left by a writer that died before its rename: a live writer holds a
// lock on its file from staging to rename, so a file under that name that nobody holds is stale.
bool removeIfStale(const fs::path& name) {
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;  // gone meanwhile: the name is free
    bool removed = false;
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        removed = ::unlink(name.c_str()) == 0;
    ::close(fd);
    return removed;
}

// Gives the unnamed file `fd` the name `name`; fails with EEXIST when the name is taken.
std::error_code linkUnnamed(int fd, const fs::path& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    if (errno == EEXIST) return lastError();
    // Without /proc, AT_EMPTY_PATH does the same where the process may use it.
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return {};
    return lastError();
}

}  // namespace

fs::path temporaryNameBeside(const fs::path& target) {
    return target.parent_path() / ("." + target.filename().string().substr(0, 200) + "." + randomSuffix() + ".tmp");
}

struct StagedFile::State {
    fs::path destination;
    fs::path temporary;  // the named form's file; empty for an unnamed one
    int fd = -1;         // the unnamed file, kept open until it has a name
    bool committed = false;
    std::optional<TemporaryCleanup> cleanup;
    // While several files are put in place: whether the target was there, and a second name of it
    // to put it back by.
    bool hadTarget = false;
    fs::path kept;
    std::optional<TemporaryCleanup> keptCleanup;

    ~State() {
        // The name goes before the lock: once unlocked, the name may be taken by another writer.
        if (!committed && !temporary.empty()) ::unlink(temporary.c_str());
        if (!kept.empty()) ::unlink(kept.c_str());
        if (fd >= 0) ::close(fd);  // an unnamed file vanishes with its last descriptor
    }

    // Gives the unnamed file a hidden name beside the destination, to be renamed over it.
    std::error_code nameBeside() {
        // Each name is watched for signals only once it is ours: before, it may be another writer's.
        const fs::path name = replacementName(destination);
        std::error_code error = linkUnnamed(fd, name);
        if (error == std::errc::file_exists && removeIfStale(name)) error = linkUnnamed(fd, name);
        if (!error) temporary = name;
        // Another live writer of the same target holds that name: a name of our own, then.
        for (int attempt = 0; error == std::errc::file_exists && attempt < 16; ++attempt) {
            fs::path random = temporaryNameBeside(destination);
            error = linkUnnamed(fd, random);
            if (!error) temporary = random;
        }
        if (!error) cleanup.emplace(temporary);
        return error;
    }

    // A second name for the target as it is, so that it can be put back. A file system without
    // hard links keeps none: that target cannot be put back, and the others still can.
    void keepTarget() {
        struct stat info {};
        hadTarget = ::lstat(destination.c_str(), &info) == 0;
        if (!hadTarget) return;
        for (int attempt = 0; attempt < 16; ++attempt) {
            fs::path name = temporaryNameBeside(destination);
            keptCleanup.emplace(name);
            if (::link(destination.c_str(), name.c_str()) == 0) {
                kept = std::move(name);
                return;
            }
            keptCleanup.reset();
            if (errno != EEXIST) return;
        }
    }

    // Undoes the rename over the destination. Should even that fail, the old content stays under
    // its second name rather than be lost.
    void putBack() {
        if (!hadTarget) {
            ::unlink(destination.c_str());
        } else if (!kept.empty()) {
            ::rename(kept.c_str(), destination.c_str());
            kept.clear();
            keptCleanup.reset();
        }
    }

    // In place: the old target's second name goes, the lock is let go, the folder is flushed.
    void finish() {
        committed = true;
        cleanup.reset();
        if (!kept.empty()) ::unlink(kept.c_str());
        kept.clear();
        keptCleanup.reset();
        // Only now may the lock go: until the rename, the hidden name was this writer's.
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        // The new name is durable only once the folder's own entry list reaches the disk.
        flushFolder(destination.parent_path());
    }
};

StagedFile::StagedFile() = default;
StagedFile::StagedFile(StagedFile&&) noexcept = default;
StagedFile& StagedFile::operator=(StagedFile&&) noexcept = default;
StagedFile::~StagedFile() = default;

const fs::path& StagedFile::destination() const {
    static const fs::path none;
    return state_ ? state_->destination : none;
}

StagedFile StagedFile::stage(const fs::path& target, std::string_view bytes, std::error_code& error,
                             Staging staging, Readers readers) {
    error.clear();
    if (target.filename().empty()) {
        error = std::make_error_code(std::errc::is_a_directory);
        return {};
    }
    std::optional<fs::path> destination = followLinks(target, error);
    if (!destination) return {};

    // Only a regular file is replaced: a device or a pipe given as the output would otherwise
    // become a plain file in its place.
    std::optional<mode_t> keptMode;
    struct stat info {};
    if (::stat(destination->c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = std::make_error_code(std::errc::is_a_directory);
            return {};
        }
        if (!S_ISREG(info.st_mode)) {
            error = FileError::notRegularFile;
            return {};
        }
        keptMode = info.st_mode & 07777;
    }
    const mode_t createMode = readers == Readers::ownerOnly ? 0600 : 0666;
    if (readers == Readers::ownerOnly) keptMode = 0600;

    auto state = std::make_unique<State>();
    state->destination = *destination;
    const fs::path folder = destination->parent_path().empty() ? fs::path(".") : destination->parent_path();
    // Naming an unnamed file later goes through /proc; without it, the named form from the start.
    if (staging == Staging::unnamedWherePossible && ::access("/proc/self/fd", X_OK) == 0) {
        state->fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        // A file system without unnamed files says so in one of these ways; anything else is a
        // real failure (no folder, no right) that the named form would meet too.
        if (state->fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = lastError();
            return {};
        }
        if (state->fd >= 0) ::flock(state->fd, LOCK_EX);  // nobody else can have it yet: at once
    }
    if (state->fd < 0) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            // Watched before it exists, so that no signal finds it unwatched; a random name is
            // nobody else's.
            state->temporary = temporaryNameBeside(*destination);
            state->cleanup.emplace(state->temporary);
            state->fd = ::open(state->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
            if (state->fd >= 0 || errno != EEXIST) break;
            state->cleanup.reset();
        }
        if (state->fd < 0) {
            error = lastError();
            state->cleanup.reset();
            state->temporary.clear();
            return {};
        }
    }

    error = writeAll(state->fd, bytes);
    if (!error && keptMode && ::fchmod(state->fd, *keptMode) != 0) error = lastError();
    if (!error && ::fsync(state->fd) != 0) error = lastError();
    if (!error && !state->temporary.empty()) {
        if (::close(state->fd) != 0) error = lastError();
        state->fd = -1;
    }
    if (error) return {};
    StagedFile staged;
    staged.state_ = std::move(state);
    return staged;
}

std::error_code StagedFile::commit() {
    if (!state_ || state_->committed) return std::make_error_code(std::errc::invalid_argument);
    State& state = *state_;
    if (state.temporary.empty()) {
        // A new file gets its name at once; an existing one is replaced through a hidden name,
        // since a link never replaces what is there.
        std::error_code error = linkUnnamed(state.fd, state.destination);
        if (error == std::errc::file_exists) error = state.nameBeside();
        if (error) return error;
    }
    if (!state.temporary.empty() && ::rename(state.temporary.c_str(), state.destination.c_str()) != 0)
        return lastError();
    state.finish();
    return {};
}

std::error_code StagedFile::commitAll(std::span<StagedFile> files, size_t& failed) {
    failed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].state_ || files[i].state_->committed) {
            failed = i;
            return std::make_error_code(std::errc::invalid_argument);
        }
    }
    if (files.size() == 1) return files[0].commit();
    for (size_t i = 0; i < files.size(); ++i) {
        State& state = *files[i].state_;
        if (state.temporary.empty())
            if (std::error_code error = state.nameBeside()) {
                failed = i;
                return error;
            }
        // The last one's rename is the last step: nothing comes after it to fail.
        if (i + 1 < files.size()) state.keepTarget();
    }
    for (size_t i = 0; i < files.size(); ++i) {
        State& state = *files[i].state_;
        if (::rename(state.temporary.c_str(), state.destination.c_str()) == 0) {
            // That name is the target's now: nothing to remove under it any more.
            state.temporary.clear();
            state.cleanup.reset();
            continue;
        }
        const std::error_code error = lastError();
        for (size_t j = i; j-- > 0;) files[j].state_->putBack();
        failed = i;
        return error;
    }
    for (StagedFile& file : files) file.state_->finish();
    return {};
}

std::error_code writeFileAtomically(const fs::path& target, std::string_view bytes, Staging staging, Readers readers) {
    std::error_code error;
    StagedFile staged = StagedFile::stage(target, bytes, error, staging, readers);
    if (error) return error;
    return staged.commit();
}

}  // namespace tallyhive
