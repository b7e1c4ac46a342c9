// A read-only pass-through file system that makes storage slow the way a card reader, a USB disk or
// a network share is: every open and every read waits a fixed delay before it is served, and the
// kernel keeps nothing (no page cache, no attribute or name cache), so each run meets it cold.
// Used by the benchmarks and by the tests of reading from storage that hangs.
//
//   delay_fs SOURCE MOUNTPOINT [--delay-us=N] [--hang=NAME]
//
// --delay-us   the wait before each open and each read (default 1000)
// --hang       reads of files with this name never answer, as a dead share's do; each such read is
//              told on standard output ("hang /path\n") when it begins
//
// Once the kernel has mounted it, it says so on standard output ("mounted\n").
//
// Needs root and /dev/fuse. Runs in the foreground until it is killed; it dies with the process that
// started it, and the mount goes with it (auto_unmount).
#define FUSE_USE_VERSION 312
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string source;
long delayMicroseconds = 1000;
std::string hangName;

std::string real(const char* path) { return source + path; }

void wait() {
    timespec delay{delayMicroseconds / 1000000, (delayMicroseconds % 1000000) * 1000};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &delay, &delay) == EINTR) {
    }
}

bool hangs(const char* path) {
    if (hangName.empty()) return false;
    std::string_view p = path;
    return p.substr(p.rfind('/') + 1) == hangName;
}

void* init(fuse_conn_info*, fuse_config* config) {
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->direct_io = 1;
    config->kernel_cache = 0;
    // The kernel's first request comes once the mount stands: whoever started us may go on.
    static const char told[] = "mounted\n";
    (void)!::write(STDOUT_FILENO, told, sizeof told - 1);
    return nullptr;
}

int getattr(const char* path, struct stat* info, fuse_file_info* file) {
    int result = file ? ::fstat(static_cast<int>(file->fh), info) : ::lstat(real(path).c_str(), info);
    return result == 0 ? 0 : -errno;
}

int readlink(const char* path, char* out, size_t size) {
    ssize_t n = ::readlink(real(path).c_str(), out, size - 1);
    if (n < 0) return -errno;
    out[n] = '\0';
    return 0;
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    DIR* dir = ::opendir(real(path).c_str());
    if (!dir) return -errno;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info {};
        info.st_ino = entry->d_ino;
        info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0))) break;
    }
    ::closedir(dir);
    return 0;
}

int open(const char* path, fuse_file_info* file) {
    if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    wait();
    int fd = ::open(real(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    file->fh = static_cast<uint64_t>(fd);
    file->direct_io = 1;
    return 0;
}

int read(const char* path, char* out, size_t size, off_t offset, fuse_file_info* file) {
    if (hangs(path)) {
        // Says so on standard output, then never answers: the request ends only with this process.
        std::string told = std::string("hang ") + path + "\n";
        (void)!::write(STDOUT_FILENO, told.data(), told.size());
        for (;;) ::pause();
    }
    wait();
    ssize_t n = ::pread(static_cast<int>(file->fh), out, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int release(const char*, fuse_file_info* file) {
    ::close(static_cast<int>(file->fh));
    return 0;
}

bool option(std::string_view arg, std::string_view name, std::string& value) {
    if (!arg.starts_with(name)) return false;
    value = arg.substr(name.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: delay_fs SOURCE MOUNTPOINT [--delay-us=N] [--hang=NAME]\n");
        return 2;
    }
    char* resolved = ::realpath(argv[1], nullptr);
    if (!resolved) {
        std::fprintf(stderr, "delay_fs: %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    source = resolved;
    std::free(resolved);
    for (int i = 3; i < argc; ++i) {
        std::string value;
        if (option(argv[i], "--delay-us=", value)) delayMicroseconds = std::strtol(value.c_str(), nullptr, 10);
        else if (option(argv[i], "--hang=", value)) hangName = value;
        else {
            std::fprintf(stderr, "delay_fs: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // Gone with the benchmark or test that started it, even when that one crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);

    fuse_operations operations{};
    operations.init = init;
    operations.getattr = getattr;
    operations.readlink = readlink;
    operations.readdir = readdir;
    operations.open = open;
    operations.read = read;
    operations.release = release;

    char name[] = "delay_fs";
    char dashO[] = "-o";
    char options[] = "ro,auto_unmount,fsname=delay_fs,subtype=delay_fs";
    char* fuseArgv[] = {name, dashO, options, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, fuseArgv);
    fuse* fs = fuse_new(&args, &operations, sizeof operations, nullptr);
    if (!fs) return 1;
    if (fuse_mount(fs, argv[2]) != 0) {
        fuse_destroy(fs);
        return 1;
    }
    fuse_set_signal_handlers(fuse_get_session(fs));
    // Every request waits its delay on a thread of its own, so requests in flight overlap as they
    // do on a real device with a queue.
    fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, 256);
    fuse_loop_cfg_set_idle_threads(loop, 64);
    int result = fuse_loop_mt(fs, loop);
    fuse_loop_cfg_destroy(loop);
    fuse_remove_signal_handlers(fuse_get_session(fs));
    fuse_unmount(fs);
    fuse_destroy(fs);
    return result == 0 ? 0 : 1;
}
