/*
 * Copies a device path into a new, zero-terminated, fixed-size buffer.
 */
#include "drive/DevicePath.h"

#include <cstring>

#include "drive/QZ_SATA.h"

char* CopyDevicePath(const char* path)
{
    char* copy = new char[QZ_DEVICE_PATH_SIZE]();
    memcpy(copy, path, strnlen(path, QZ_DEVICE_PATH_SIZE - 1));
    return copy;
}
