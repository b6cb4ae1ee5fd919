#pragma once

#include "drive/QZ_SATA.h"

// Per-drive object made from a device node path; callers use its QZ_SATA.
class QZ_DriveIO {
public:
    // Throws QZ_Exception for a missing or empty path.
    explicit QZ_DriveIO(const char* path);
    ~QZ_DriveIO();
    QZ_DriveIO(const QZ_DriveIO&) = delete;
    QZ_DriveIO& operator=(const QZ_DriveIO&) = delete;

    char* devicePath;
    QZ_SATA* sata;
};
