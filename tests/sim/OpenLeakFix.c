/*
 * Preloaded in front of umockdev's preload library. umockdev keeps an entry in
 * its table of open descriptors for every failed open() of a /dev path and
 * aborts once the table is full (about fifty entries), which a few drive scans
 * reach, since every scan probes 32 nodes. close(-1) through umockdev drops
 * such an entry again, so a failed open is followed by one.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/types.h>

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*CloseFunction)(int);

static int Forward(const char* name, const char* path, int flags, mode_t mode)
{
    OpenFunction next = (OpenFunction)dlsym(RTLD_NEXT, name);
    int fd = next(path, flags, mode);
    if (fd < 0 && path && strncmp(path, "/dev/", 5) == 0) {
        int saved = errno;
        CloseFunction nextClose = (CloseFunction)dlsym(RTLD_NEXT, "close");
        nextClose(-1);
        errno = saved;
    }
    return fd;
}

static mode_t ModeArgument(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeArgument(flags, args);
    va_end(args);
    return Forward("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeArgument(flags, args);
    va_end(args);
    return Forward("open64", path, flags, mode);
}
