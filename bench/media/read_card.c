/* The raw baseline of reading a card as a whole process: walks FOLDER (hidden entries skipped, links
   not followed), opens every regular file and reads its first 4 KiB. bench_startup runs it beside
   `tallyhive probe`; bench_media measures the same inside one process.

     read_card FOLDER */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char buffer[4096];

static long readFolder(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return 0;
    long files = 0;
    char path[4096];
    struct dirent* entry;
    while ((entry = readdir(dir))) {
        if (entry->d_name[0] == '.') continue;
        if (snprintf(path, sizeof path, "%s/%s", folder, entry->d_name) >= (int)sizeof path) continue;
        if (entry->d_type == DT_DIR) {
            files += readFolder(path);
        } else if (entry->d_type == DT_REG) {
            int fd = open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            if (read(fd, buffer, sizeof buffer) > 0) ++files;
            close(fd);
        }
    }
    closedir(dir);
    return files;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: read_card FOLDER\n", stderr);
        return 1;
    }
    long files = readFolder(argv[1]);
    printf("%ld\n", files);
    return files > 0 ? 0 : 2;
}
