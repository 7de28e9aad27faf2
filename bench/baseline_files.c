/* The league's baselines: the least a safe writer and a reader of packet
 * files do.
 *   baseline_files write DIR COUNT SIZE   COUNT files of SIZE bytes, each
 *                                         written beside, flushed, renamed in
 *   baseline_files read DIR               each file of DIR read, then a record
 *                                         of it written the same safe way
 *                                         (DIR/.seen), and the file removed
 *   baseline_files append DIR FILE        each file of DIR read and its bytes
 *                                         appended to FILE, one write each;
 *                                         FILE flushed to the disk once
 *   baseline_files take DIR FILE          the same, each file removed once
 *                                         FILE is on the disk (a receiver's
 *                                         whole job: nothing read twice) */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Safe(const char* dir, const char* name, const char* bytes, size_t size) {
  char beside[4096], path[4096];
  snprintf(beside, sizeof beside, "%s/.%s.new", dir, name);
  snprintf(path, sizeof path, "%s/%s", dir, name);
  int fd = open(beside, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
  if (fd < 0 || write(fd, bytes, size) != (ssize_t)size || fsync(fd) != 0 || close(fd) != 0) return 1;
  return rename(beside, path) != 0;
}

/* The next file of `dir` (its path in `path`), its bytes read into `bytes`:
 * their count, -1 where it cannot be read, -2 where there is no more. */
static ssize_t ReadNext(DIR* dir, const char* name, char* path, size_t pathSize, char* bytes, size_t size) {
  struct dirent* entry;
  do {
    entry = readdir(dir);
  } while (entry != NULL && entry->d_name[0] == '.');
  if (entry == NULL) return -2;
  snprintf(path, pathSize, "%s/%s", name, entry->d_name);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n = read(fd, bytes, size);
  close(fd);
  return n;
}

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "write") == 0) {
    long count = atol(argv[3]);
    size_t size = (size_t)atol(argv[4]);
    char* bytes = calloc(size, 1);
    for (long i = 0; i < count; ++i) {
      char name[64];
      snprintf(name, sizeof name, "packet-%ld", i);
      if (Safe(argv[2], name, bytes, size) != 0) return 1;
    }
    return 0;
  }
  char path[4096], bytes[65536];
  ssize_t n;
  if (argc == 3 && strcmp(argv[1], "read") == 0) {
    DIR* dir = opendir(argv[2]);
    if (dir == NULL) return 1;
    while ((n = ReadNext(dir, argv[2], path, sizeof path, bytes, sizeof bytes)) != -2) {
      const char* base = strrchr(path, '/') + 1;
      if (n < 0 || Safe(argv[2], ".seen", base, strlen(base)) != 0 || unlink(path) != 0) return 1;
    }
    closedir(dir);
    return 0;
  }
  int take = argc == 4 && strcmp(argv[1], "take") == 0;
  if (argc == 4 && (take || strcmp(argv[1], "append") == 0)) {
    DIR* dir = opendir(argv[2]);
    int out = open(argv[3], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (dir == NULL || out < 0) return 1;
    while ((n = ReadNext(dir, argv[2], path, sizeof path, bytes, sizeof bytes)) != -2)
      if (n < 0 || write(out, bytes, (size_t)n) != n) return 1;
    if (fsync(out) != 0 || close(out) != 0) return 1;
    if (take) {
      rewinddir(dir);
      struct dirent* entry;
      while ((entry = readdir(dir)) != NULL) {
        if (entry->d_name[0] == '.') continue;
        snprintf(path, sizeof path, "%s/%s", argv[2], entry->d_name);
        if (unlink(path) != 0) return 1;
      }
    }
    closedir(dir);
    return 0;
  }
  return 2;
}
