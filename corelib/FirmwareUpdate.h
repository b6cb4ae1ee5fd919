#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/DriveDiscovery.h"

constexpr size_t QZ_UPDATE_MESSAGE_SIZE = 8192;

// Updates one drive's firmware from a raw image (a path containing ".vic" or
// ".VIC") or from a firmware package (".ffp" or ".FFP"), whose image named
// "<ConfigId>.<OemId>.<CustomerId>.vic" it validates, finds and extracts.
// *message receives a new buffer of 8192 characters (freed by the caller with
// delete[]) holding the outcome on every route; a null message gets nothing.
// Returns 0 after a completed download, QZ_PACKAGE_INVALID_ERROR for every
// failure before the download (a null file, or a package update of a drive
// without a configuration id, among them) and the download's own code when it
// fails.
uint32_t QZ_UpdateFlashware(QZ_DiscoveredDrive* TargetDrive, const char* file, char** message);
