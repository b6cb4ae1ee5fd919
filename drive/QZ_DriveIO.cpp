/*
 * Builds the per-drive object: it rejects a missing path, keeps a copy, and creates a QZ_SATA on
 * it, freeing the copy if that constructor throws; the destructor frees both.
 */
#include "drive/QZ_DriveIO.h"

#include <cstdio>

#include "drive/DevicePath.h"

QZ_DriveIO::QZ_DriveIO(const char* path) : devicePath(nullptr), sata(nullptr)
{
    if (IsMissingPath(path)) {
        char text[512];
        snprintf(text, sizeof text, "QZ_DriveIO:: %d :: ERROR: Can not initialize the class, empty name supplied.", 40);
        throw QZ_Exception(text);
    }
    devicePath = CopyDevicePath(path);
    try {
        sata = new QZ_SATA(devicePath);
    } catch (...) {
        delete[] devicePath;
        throw;
    }
}

QZ_DriveIO::~QZ_DriveIO()
{
    delete[] devicePath;
    delete sata;
}
