/* LD_PRELOAD library: counts heap allocations made after the program's first
   write to standard output (the end of its start-up), and writes the count
   to the file named by ALLOC_COUNT_FILE when the program ends. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

/* Interposes the heap entry points and write: each allocator adds to allocations once started is
   set and hands the call on to glibc's own __libc_ entry, while write sets started when it first
   sees descriptor 1. When the program ends, the destructor turns the total into decimal text and
   writes it with raw system calls, so the report passes through neither the interposed write nor a
   buffered stream. */
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

static volatile int started;
static volatile long allocations;

ssize_t write(int fd, const void* bytes, size_t count) {
  if (fd == 1) started = 1;
  return syscall(SYS_write, fd, bytes, count);
}

void* malloc(size_t n) {
  if (started) ++allocations;
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  if (started) ++allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  if (started) ++allocations;
  return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
  if (started) ++allocations;
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
  *out = memalign(alignment, n);
  return *out ? 0 : 12;
}
void free(void* p) { __libc_free(p); }

__attribute__((destructor)) static void Report(void) {
  const char* path = getenv("ALLOC_COUNT_FILE");
  if (!path) return;
  char text[32];
  int length = 0;
  long value = allocations;
  char digits[24];
  int count = 0;
  /* Digits come out lowest first and are then copied in reverse: 120 gives 0, 2, 1 and is written
     as 120. The do-while makes a count of 0 yield one digit. */
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  while (count) text[length++] = digits[--count];
  text[length++] = '\n';
  int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  syscall(SYS_write, fd, text, (size_t)length);
  syscall(SYS_close, fd);
}
