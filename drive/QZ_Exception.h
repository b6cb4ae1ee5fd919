#pragma once

// Thrown by value by the constructors of QZ_DriveIO and QZ_SATA when they are
// given no device path. It is not a standard exception.
struct QZ_Exception {
    // At most 512 characters of the text; a text of 512 characters or more is
    // not terminated.
    explicit QZ_Exception(const char* text);

    char message[512];
};
