#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of the drive library: 0 for success. The SCT exit statuses of
// the drive (0000h-FFFFh) are result codes too; a failed SG_IO request returns
// the operating system's error number itself, which reads as the SCT status of
// the same value.
constexpr uint32_t QZ_SUCCESS = 0;

// The generic failure of a command that caught an exception while it decoded
// a reply or wrote its output.
constexpr uint32_t QZ_COMMAND_FAILURE = 0xDEADBEEF;

// Firmware package errors.
constexpr uint32_t QZ_PACKAGE_INVALID_ERROR = 0x00010001;
constexpr uint32_t QZ_PACKAGE_CONFIG_ID_NOT_FOUND_ERROR = 0x00010002;
constexpr uint32_t QZ_PACKAGE_FILE_INACCESSABLE_ERROR = 0x00010003;
constexpr uint32_t QZ_PACKAGE_FILE_NOT_FOUND_ERROR = 0x00010004;
constexpr uint32_t QZ_PACKAGE_LOW_MEMORY_ERROR = 0x00010005;
constexpr uint32_t QZ_PACKAGE_FILE_ACCESS_ERROR = 0x00010006;
constexpr uint32_t QZ_PACKAGE_INVALID_PARM_ERROR = 0x00010007;
constexpr uint32_t QZ_PACKAGE_MANIFEST_EMPTY_ERROR = 0x00010008;

// Drive object errors (there is no 00100013h).
constexpr uint32_t QZ_SATA_DEVICE_NOT_PRESENT_ERROR = 0x00100001;
constexpr uint32_t QZ_SATA_INVALID_FILENAME_ERROR = 0x00100002;
constexpr uint32_t QZ_SATA_FILE_NOT_FOUND_ERROR = 0x00100003;
constexpr uint32_t QZ_SATA_LOW_MEMORY_ERROR = 0x00100004;
constexpr uint32_t QZ_SATA_FILE_INACCESSABLE_ERROR = 0x00100005;
constexpr uint32_t QZ_SATA_INVALID_PARM_SPECIFIED_ERROR = 0x00100006;
constexpr uint32_t QZ_SATA_TIMEOUT_ERROR = 0x00100007;
constexpr uint32_t QZ_SATA_CAN_NOT_READ_FORMAT_INFO_ERROR = 0x00100008;
constexpr uint32_t QZ_SATA_CRC_INVALID_ERROR = 0x00100009;
constexpr uint32_t QZ_SATA_NOT_TARVOMELD_DRIVE_ERROR = 0x00100010;
constexpr uint32_t QZ_SATA_MST_INVALID_COMMAND_ERROR = 0x00100011;
constexpr uint32_t QZ_SATA_MST_INVALID_NUM_PARMS_ERROR = 0x00100012;
constexpr uint32_t QZ_SATA_MST_INVALID_PARAMETER_ERROR = 0x00100014;

// Configuration errors.
constexpr uint32_t QZ_CONFIG_INVALID_ERROR = 0x01000001;
constexpr uint32_t QZ_CONFIG_CONFIG_ID_NOT_FOUND_ERROR = 0x01000002;
constexpr uint32_t QZ_CONFIG_FILE_ERROR = 0x01000003;
constexpr uint32_t QZ_CONFIG_FILE_NOT_FOUND_ERROR = 0x01000004;
constexpr uint32_t QZ_CONFIG_MEMORY_ERROR = 0x01000005;
constexpr uint32_t QZ_CONFIG_FILE_ACCESS_ERROR = 0x01000006;
constexpr uint32_t QZ_CONFIG_INVALID_PARM_ERROR = 0x01000007;

// Archive tool errors.
constexpr uint32_t QZ_SAS_JAR_MAGIC_COOKIE_ERROR = 0x10000100;
constexpr uint32_t QZ_SAS_JAR_MISSING_ARGUMENT_ERROR = 0x10000101;
constexpr uint32_t QZ_SAS_JAR_INVALID_COMMAND_ERROR = 0x10000102;
constexpr uint32_t QZ_SAS_JAR_MISSING_PACKAGE_FILENAME_ERROR = 0x10000103;
constexpr uint32_t QZ_SAS_JAR_PACKAGE_NOT_FOUND_ERROR = 0x10000104;
constexpr uint32_t QZ_SAS_JAR_INVALID_PACKAGE_FORMAT_ERROR = 0x10000105;
constexpr uint32_t QZ_SAS_JAR_READ_PACKAGE_ERROR = 0x10000106;
constexpr uint32_t QZ_SAS_JAR_TARGET_FILENAME_MISSING_ERROR = 0x10000107;
constexpr uint32_t QZ_SAS_JAR_TARGET_FILE_WRITE_ERROR = 0x10000108;
constexpr uint32_t QZ_SAS_JAR_DOWNLOAD_BUILD_FILE_ERROR = 0x10000109;

// Tool errors.
constexpr uint32_t QZ_KORVANE_CONFIGURATION_INVALID = 0x10090001;
constexpr uint32_t QZ_KORVANE_FW_PACKAGE_INVALID = 0x10090003;
constexpr uint32_t QZ_KORVANE_FILE_NOT_FOUND = 0x10090004;
constexpr uint32_t QZ_KORVANE_INVALID_PARAMTER_SUPPLIED = 0x10090005;
constexpr uint32_t QZ_KORVANE_FILE_SYSTEM_ERROR = 0x10090006;
constexpr uint32_t QZ_KORVANE_FLASH_TEST_ONLY_ERROR = 0x10090007;
constexpr uint32_t QZ_KORVANE_FORMAT_ERROR = 0x10090008;
constexpr uint32_t QZ_KORVANE_CDU_ERROR = 0x10090009;
constexpr uint32_t QZ_KORVANE_CHANGE_SECTOR_SIZE_ERROR = 0x10090010;
constexpr uint32_t QZ_KORVANE_LOG_BUNDLE_ERROR = 0x10090011;
constexpr uint32_t QZ_KORVANE_IDENTIFY_ERROR = 0x10090012;
constexpr uint32_t QZ_KORVANE_STANDBY_NOW_ERROR = 0x10090013;
constexpr uint32_t QZ_KORVANE_FW_DOWNLOAD_ERROR = 0x10090014;
constexpr uint32_t QZ_KORVANE_SECURE_ERASE_ERROR = 0x10090015;
constexpr uint32_t QZ_KORVANE_CLEAR_SMART_ERROR = 0x10090016;
constexpr uint32_t QZ_KORVANE_UNBUNDLE_LOGS_ERROR = 0x10090017;
constexpr uint32_t QZ_KORVANE_CHECK_SETUP_ERROR = 0x10090018;
constexpr uint32_t QZ_KORVANE_MST_ERROR = 0x10090019;
constexpr uint32_t QZ_KORVANE_ALREADY_RUNNING_MFB_ERROR = 0x10090020;
constexpr uint32_t QZ_KORVANE_EXPECTED_MEMORY_ID_ERROR = 0x10090021;
constexpr uint32_t QZ_KORVANE_LOG_READ_FAILED = 0x10090030;

// SCSI device statuses: 11000000h plus the masked SCSI status. The transport
// produces only the check condition (and 11000011h, which has no row).
constexpr uint32_t QZ_SG_DEVICE_CHECK_CONDITION_ERROR = 0x11000001;
constexpr uint32_t QZ_SG_DEVICE_CONDITION_GOOD = 0x11000002;
constexpr uint32_t QZ_SG_DEVICE_BUSY_ERROR = 0x11000003;
constexpr uint32_t QZ_SG_DEVICE_INTERMEDIATE_GOOD = 0x11000004;
constexpr uint32_t QZ_SG_DEVICE_INTERMEDIATE_C_GOOD = 0x11000005;
constexpr uint32_t QZ_SG_DEVICE_RESERVATION_CONFLICT_ERROR = 0x11000006;
constexpr uint32_t QZ_SG_DEVICE_COMMAND_TERMINATED_ERROR = 0x11000007;
constexpr uint32_t QZ_SG_DEVICE_QUEUE_FULL_ERROR = 0x11000008;

// SCSI host statuses: 12000000h plus the Linux host status.
constexpr uint32_t QZ_SG_HOST_NO_CONNECT_ERROR = 0x12000001;
constexpr uint32_t QZ_SG_HOST_BUS_BUSY_ERROR = 0x12000002;
constexpr uint32_t QZ_SG_HOST_TIME_OUT_ERROR = 0x12000003;
constexpr uint32_t QZ_SG_HOST_BAD_TARGET_ERROR = 0x12000004;
constexpr uint32_t QZ_SG_HOST_ABORT_ERROR = 0x12000005;
constexpr uint32_t QZ_SG_HOST_PARITY_ERROR = 0x12000006;
constexpr uint32_t QZ_SG_HOST_INTERNAL_ERROR = 0x12000007;
constexpr uint32_t QZ_SG_HOST_RESET_ERROR = 0x12000008;
constexpr uint32_t QZ_SG_HOST_BAD_INTERUPT = 0x12000009;
constexpr uint32_t QZ_SG_HOST_PASSTHROUGH_ERROR = 0x1200000A;
constexpr uint32_t QZ_SG_HOST_SOFT_ERROR = 0x1200000B;

// SCSI driver statuses: 13000000h plus the low four bits of the driver status.
constexpr uint32_t QZ_SG_DRIVER_BUSY_ERROR = 0x13000001;
constexpr uint32_t QZ_SG_DRIVER_SOFT_ERROR = 0x13000002;
constexpr uint32_t QZ_SG_DRIVER_MEDIA_ERROR = 0x13000003;
constexpr uint32_t QZ_SG_DRIVER_ERROR = 0x13000004;
constexpr uint32_t QZ_SG_DRIVER_INVALID_ERROR = 0x13000005;
constexpr uint32_t QZ_SG_DRIVER_TIMEOUT_ERROR = 0x13000006;
constexpr uint32_t QZ_SG_DRIVER_HARD_ERROR = 0x13000007;
constexpr uint32_t QZ_SG_DRIVER_SENSE_ERROR = 0x13000008;

// The last row of the table.
constexpr uint32_t QZ_LAST_ITEM_UNKNOWN = 0xFFFFFFFF;

// One known result code and its text.
struct ErrorCodeEntry {
    uint32_t code;
    char text[256];
};

// The known result codes, searched in order by GetErrorText: the generic
// failure DEADBEEFh, the SCT exit statuses, the MFB panic range (one row for
// D000h-DFFFh), the library's and the transport's codes, QZ_LAST_ITEM_UNKNOWN.
constexpr size_t ErrorCodeTableRows = 164;
extern const ErrorCodeEntry ErrorCodeTable[ErrorCodeTableRows];

// Capacity of the text buffer that GetErrorText fills, terminating zero
// included.
constexpr size_t ErrorTextCapacity = 8192;

// Turns a result code into its display text: "(0x%08X:text)" for a known code,
// "(ECode: %08X)" for an unknown one. For QZ_SG_DEVICE_CHECK_CONDITION_ERROR an
// extended report (the drive's extendedError), when given, follows on the next
// line. The text is written into one process-wide static buffer, which every
// call overwrites; copy it before the next call if it is still needed. Not safe
// for concurrent use.
char* GetErrorText(uint32_t code, const char* extended = nullptr);
