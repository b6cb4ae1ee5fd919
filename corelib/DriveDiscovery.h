#pragma once

#include <cstdint>

// One of the maker's drives as discovery found it. Text fields are
// zero-terminated and start out all zero.
struct QZ_DiscoveredDrive {
    char DriveLabel[128];        // the device node path, "/dev/sg%d"
    char ConfigId[128];          // bytes 16-23 of the diagnostics information
    uint32_t CustomerId;         // its customer id 2
    uint32_t OemId;              // its customer id 1
    char ModelNumber[128];       // identify words 27-46
    char SerialNumber[128];      // identify words 10-19
    char FirmwareRevision[128];  // identify words 23-26
    uint64_t RawCapacityMB;      // 48-bit sector count / 2048
};

constexpr int QZ_MAX_DISCOVERED_DRIVES = 15;

// The discovery result: records 0 to count - 1 hold drives, the rest are zero.
struct QZ_DriveDiscoveryList {
    int32_t count;
    QZ_DiscoveredDrive drives[QZ_MAX_DISCOVERED_DRIVES];
};

// Probes /dev/sg0 to /dev/sg31 and fills the list with the maker's drives in
// rising node order, at most 15 of them. Always returns 0.
int32_t QZ_FindDrives(QZ_DriveDiscoveryList* list);
