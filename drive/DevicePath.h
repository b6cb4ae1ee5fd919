#pragma once

#include <cstddef>

// A new zero-filled buffer of QZ_DEVICE_PATH_SIZE characters holding a copy of
// path (at most 1023 characters); the caller frees it with delete[].
char* CopyDevicePath(const char* path);

// True for a missing or empty path, which the drive objects refuse.
inline bool IsMissingPath(const char* path)
{
    return path == nullptr || path[0] == '\0';
}
