#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Logger;

// The operating system's view of a SCSI device: making the SCSI mid-layer
// forget or probe a device, and finding the generic node (/dev/sgN) of a
// device. A device is designated by its SCSI address H:C:T:L (host, channel,
// target and logical unit in decimal, such as 2:0:0:0) or, for the mapping, by
// a generic node path. Nothing here talks to a drive.

// The results of QZ_MapDriveDesignation besides 1 (mapped) and 0 (not mapped):
// the removal or the re-adding step of a rediscovery failed. Neither has a
// text of its own in the error table.
constexpr int32_t QZ_SCSI_REMOVE_FAILED = 0x10090025;
constexpr int32_t QZ_SCSI_ADD_FAILED = 0x10090026;

// The room that QZ_MapDriveDesignation needs in its node buffer, terminating
// zero included.
constexpr size_t QZ_DRIVE_NODE_SIZE = 128;

// Asks the kernel to probe the device: writes "scsi add-single-device H C T L"
// and a line feed to the SCSI proc file, then waits 5 seconds for the device
// to settle. False, with nothing written, when the designation is not an
// H:C:T:L address (nothing around it either); false, without the wait, when the
// proc file cannot be opened or the line cannot be written whole.
bool QZ_AddDrive(const char* designation);

// The same with "scsi remove-single-device H C T L": the kernel forgets the
// device.
bool QZ_RemoveDrive(const char* designation);

// Turns a designation into the generic node through which the drive library
// reaches the drive, into node (room for QZ_DRIVE_NODE_SIZE characters). It
// starts as "/dev/UNKNOWN".
// - A path beginning with "/dev/sg" is its own node (1), unless no number
//   follows the prefix ("Invalid drive format " is printed; 0).
// - An H:C:T:L address is looked up in the listing of "lsscsi -g": the line
//   whose first field is the bracketed address gives its last field as the
//   node (the last such line with a node decides). A device listed without a
//   generic node ("-") is not mapped. Unless noRediscovery is non-zero, the device is first
//   removed (QZ_SCSI_REMOVE_FAILED when that fails) and added again
//   (QZ_SCSI_ADD_FAILED), followed by 5 more seconds of settling.
// - Anything else, a listing program that cannot be started ("Exiting popen
//   failed" is printed), a device that is not listed and a node that does not
//   fit the buffer give 0.
// The steps and the mapping are logged on logger when it is not null.
int32_t QZ_MapDriveDesignation(const char* designation, char* node, Logger* logger, int noRediscovery);

// Reads one line of the "lsscsi -g" listing: true when its first field is the
// designation in brackets, with node set to the line's last field (the generic
// node, or "-"); otherwise false with node unchanged. Fields are separated by
// runs of blanks. With debug bit 80h a matching line is printed field by field.
bool ParseLsscsiLine(const std::string& line, const std::string& designation, std::string& node);

// Where the operations above reach the platform: the SCSI proc file
// ("/proc/scsi/scsi") and the listing program ("lsscsi", looked up on PATH
// unless the name holds a '/'; it is run with the one argument "-g", without a
// shell). Tests point them elsewhere; an empty text restores the default. Each
// returns the previous setting.
std::string SetScsiProcFile(const std::string& path);
std::string SetLsscsiProgram(const std::string& program);
