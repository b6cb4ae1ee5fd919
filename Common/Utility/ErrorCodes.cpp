/*
 * Turns a numeric status into readable text. ErrorCodeTable pairs codes with texts: drive statuses
 * written out in full, and named constants whose text is their own name. GetErrorText first folds
 * the D000h-DFFFh block onto its single row. It then scans the table for the first matching row
 * and formats the result into one static buffer, adding the drive's extended report for a check
 * condition. The returned pointer always points to that buffer, so each call replaces the previous
 * text, and a caller that wants to keep a text must copy it first.
 */
#include "Common/Utility/ErrorCodes.h"

#include <cstdio>
#include <cstring>

// A row whose text is the constant's own name.
#define QZ_NAMED_ROW(name) {name, #name}

// Rows are matched by a linear scan from the top, so when two rows carry the same code the earlier
// one wins, and the order of the rows matters. The codes of the named rows come from the header. A
// new row must go before the QZ_LAST_ITEM_UNKNOWN row, which the static_assert below requires to
// stay last.
constexpr ErrorCodeEntry ErrorCodeTable[] = {
    {0xDEADBEEF, "Command Failure:  The operation could not be completed successfully."},

    // SCT exit statuses reported by the drive.
    {0x0000, "QZ_SCT (0000h): Command complete without error"},
    {0x0001, "QZ_SCT (0001h): Invalid Function Code"},
    {0x0002, "QZ_SCT (0002h): Input LBA out of range"},
    {0x0003, "QZ_SCT (0003h): Request 512-byte data block count overflow. The number of data blocks "
             "requested to transfer(Count field) in the log command is larger than specified by the "
             "SCT command"},
    {0x0004, "QZ_SCT (0004h): Invalid Function code in Error Recovery command"},
    {0x0005, "QZ_SCT (0005h): Invalid Selection code in Error Recovery command"},
    {0x0006, "QZ_SCT (0006h): Host read command timer is less than minimum value"},
    {0x0007, "QZ_SCT (0007h): Host write command timer is less than minimum value"},
    {0x0008, "QZ_SCT (0008h): Background SCT command was aborted because of an interrupting host command"},
    {0x0009, "QZ_SCT (0009h): Background SCT command was terminated because of unrecoverable error"},
    {0x000A, "QZ_SCT (000Ah): Invalid Function code in SCT Read/Write Long command"},
    {0x000B, "QZ_SCT (000Bh): SCT data transfer command was issued without first issuing an SCT command"},
    {0x000C, "QZ_SCT (000Ch): Invalid Function code in SCT Feature Control command"},
    {0x000D, "QZ_SCT (000Dh): Invalid Feature code in SCT Feature Control command"},
    {0x000E, "QZ_SCT (000Eh): Invalid New State value in SCT Feature Control command"},
    {0x000F, "QZ_SCT (000Fh): Invalid Option Flags value in SCT Feature Control command"},
    {0x0010, "QZ_SCT (0010h): Invalid SCT Action code"},
    {0x0011, "QZ_SCT (0011h): Invalid Table ID (table not supported)"},
    {0x0012, "QZ_SCT (0012h): Command was aborted due to device security being locked"},
    {0x0013, "QZ_SCT (0013h): Invalid revision code in SCT data"},
    {0x0014, "QZ_SCT (0014h): Foreground SCT operation was terminated because of unrecoverable error"},
    {0x0015, "QZ_SCT (0015h): The most recent non-SCT command completed with an error due to the SCT "
             "Error Recovery Control Read Command Timer or SCT Error Recovery Control Write Command "
             "Timer expiring."},

    // Vendor SCT exit statuses.
    {0xC001, "QZ_SCT (C001h): Get Diag Info command not preceded"},
    {0xC002, "QZ_SCT (C002h): Invalid Access level"},
    {0xC003, "QZ_SCT (C003h): Encrypted challenge string does not match"},
    {0xC004, "QZ_SCT (C004h): Too many unlock attempts"},
    {0xC005, "QZ_SCT (C005h): Diagnostic function locked"},
    {0xC006, "QZ_SCT (C006h): Bad control code"},
    {0xC007, "QZ_SCT (C007h): Bad address(not allowed or out of range)"},
    {0xC008, "QZ_SCT (C008h): Generic write failure"},
    {0xC009, "QZ_SCT (C009h): Generic read failure"},
    {0xC00A, "QZ_SCT (C00Ah): Invalid sector count"},
    {0xC00B, "QZ_SCT (C00Bh): Invalid parameter"},
    {0xC00C, "QZ_SCT (C00Ch): Root file open error"},
    {0xC00D, "QZ_SCT (C00Dh): Root file read error"},
    {0xC00E, "QZ_SCT (C00Eh): Root file write error"},
    {0xC00F, "QZ_SCT (C00Fh): Root file seek error"},
    {0xC010, "QZ_SCT (C010h): SATA PHY write failure"},
    {0xC014, "QZ_SCT (C014h): Write Manufacturing Record failure"},
    {0xC018, "QZ_SCT (C018h): Read Manufacturing Record failure"},
    {0xC01C, "QZ_SCT (C01Ch): Read Raw failure"},
    {0xC01D, "QZ_SCT (C01Dh): Read Raw sector count is too big"},
    {0xC020, "QZ_SCT (C020h): Write Raw failure"},
    {0xC021, "QZ_SCT (C021h): Invalid sector count in Write Raw command"},
    {0xC024, "QZ_SCT (C024h): Physical Erase failure"},
    {0xC030, "QZ_SCT (C030h): Not in diagnostic test mode"},
    {0xC034, "QZ_SCT (C034h): Self test not running"},
    {0xC03A, "QZ_SCT (C03Ah): LBA not in flash memory"},
    {0xC040, "QZ_SCT (C040h): Flash memory ID not match in Format command"},
    {0xC041, "QZ_SCT (C041h): Not enough memory for buffer"},
    {0xC042, "QZ_SCT (C042h): IIC write failed"},
    {0xC043, "QZ_SCT (C043h): Write same error"},
    {0xC044, "QZ_SCT (C044h): Current firmware does not work this chip"},
    {0xC045, "QZ_SCT (C045h): An invalid panic dump slot was specified"},
    {0xC046, "QZ_SCT (C046h): Panic dump header read error"},
    {0xC047, "QZ_SCT (C047h): Panic dump read error"},
    {0xC048, "QZ_SCT (C048h): Root Creation Failed (MFB format)"},
    {0xC049, "QZ_SCT (C049h): Bad Block in Epage 0  (MFB format)"},
    {0xC04A, "QZ_SCT (C04Ah): Bad Block List Full  (MFB format)"},
    {0xC04B, "QZ_SCT (C04Bh): Grown Defect List Full  (MFB format)"},
    {0xC04C, "QZ_SCT (C04Ch): Bad Block List Error (MFB format)"},
    {0xC04D, "QZ_SCT (C04Dh): Erase RBlock 0 Failed  (MFB format)"},
    {0xC04E, "QZ_SCT (C04Eh): Hardware incompatible with firmware: this firmware does not support "
             "this controller"},
    {0xC04F, "QZ_SCT (C04Fh): Change sector size failed with a fatal error (this drive edition only)"},
    {0xC050, "QZ_SCT (C050h): Change sector size failed, configuration not valid (this drive edition "
             "only)"},
    {0xC051, "QZ_SCT (C051h): Unknown root diag code"},
    {0xC052, "QZ_SCT (C052h): Error erasing panic dump"},
    {0xC053, "QZ_SCT (C053h): Self test could not read its input commands (this drive edition only)"},
    {0xC054, "QZ_SCT (C054h): Self test could not read its results log (this drive edition only)"},
    {0xC055, "QZ_SCT (C055h): Self test core access failed (this drive edition only)"},
    {0xC056, "QZ_SCT (C056h): Invalid drive mode for the self test (this drive edition only)"},
    {0xC057, "QZ_SCT (C057h):  Not PFLOCKed the drive did not PFLOCK unlock because it was not "
             "locked in the first place."},
    {0xC058, "QZ_SCT (C058h): The drive did PFLOCK unlock, but because ATA security was installed "
             "you must still supply the ATA security password."},
    {0xFFEF, "QZ_SCT (FFEFh): Not implemented yet"},
    {0xFFFF, "QZ_SCT (FFFFh): SCT command executing in background"},

    // Stands for D000h-DFFFh; GetErrorText folds the range onto it.
    {0xD000, "QZ_SCT:Panic During MFB Format, lower 12bits are the panic code."},

    QZ_NAMED_ROW(QZ_PACKAGE_INVALID_ERROR),
    QZ_NAMED_ROW(QZ_PACKAGE_CONFIG_ID_NOT_FOUND_ERROR),
    QZ_NAMED_ROW(QZ_PACKAGE_FILE_INACCESSABLE_ERROR),
    QZ_NAMED_ROW(QZ_PACKAGE_FILE_NOT_FOUND_ERROR),
    QZ_NAMED_ROW(QZ_PACKAGE_LOW_MEMORY_ERROR),
    QZ_NAMED_ROW(QZ_PACKAGE_FILE_ACCESS_ERROR),
    QZ_NAMED_ROW(QZ_PACKAGE_INVALID_PARM_ERROR),
    QZ_NAMED_ROW(QZ_PACKAGE_MANIFEST_EMPTY_ERROR),

    QZ_NAMED_ROW(QZ_SATA_DEVICE_NOT_PRESENT_ERROR),
    QZ_NAMED_ROW(QZ_SATA_INVALID_FILENAME_ERROR),
    QZ_NAMED_ROW(QZ_SATA_FILE_NOT_FOUND_ERROR),
    QZ_NAMED_ROW(QZ_SATA_LOW_MEMORY_ERROR),
    QZ_NAMED_ROW(QZ_SATA_FILE_INACCESSABLE_ERROR),
    QZ_NAMED_ROW(QZ_SATA_INVALID_PARM_SPECIFIED_ERROR),
    QZ_NAMED_ROW(QZ_SATA_TIMEOUT_ERROR),
    QZ_NAMED_ROW(QZ_SATA_CAN_NOT_READ_FORMAT_INFO_ERROR),
    QZ_NAMED_ROW(QZ_SATA_CRC_INVALID_ERROR),
    QZ_NAMED_ROW(QZ_SATA_NOT_TARVOMELD_DRIVE_ERROR),
    QZ_NAMED_ROW(QZ_SATA_MST_INVALID_COMMAND_ERROR),
    QZ_NAMED_ROW(QZ_SATA_MST_INVALID_NUM_PARMS_ERROR),
    QZ_NAMED_ROW(QZ_SATA_MST_INVALID_PARAMETER_ERROR),

    QZ_NAMED_ROW(QZ_CONFIG_INVALID_ERROR),
    QZ_NAMED_ROW(QZ_CONFIG_CONFIG_ID_NOT_FOUND_ERROR),
    QZ_NAMED_ROW(QZ_CONFIG_FILE_ERROR),
    QZ_NAMED_ROW(QZ_CONFIG_FILE_NOT_FOUND_ERROR),
    QZ_NAMED_ROW(QZ_CONFIG_MEMORY_ERROR),
    QZ_NAMED_ROW(QZ_CONFIG_FILE_ACCESS_ERROR),
    QZ_NAMED_ROW(QZ_CONFIG_INVALID_PARM_ERROR),

    QZ_NAMED_ROW(QZ_SAS_JAR_MAGIC_COOKIE_ERROR),
    QZ_NAMED_ROW(QZ_SAS_JAR_MISSING_ARGUMENT_ERROR),
    QZ_NAMED_ROW(QZ_SAS_JAR_INVALID_COMMAND_ERROR),
    QZ_NAMED_ROW(QZ_SAS_JAR_MISSING_PACKAGE_FILENAME_ERROR),
    QZ_NAMED_ROW(QZ_SAS_JAR_PACKAGE_NOT_FOUND_ERROR),
    QZ_NAMED_ROW(QZ_SAS_JAR_INVALID_PACKAGE_FORMAT_ERROR),
    QZ_NAMED_ROW(QZ_SAS_JAR_READ_PACKAGE_ERROR),
    QZ_NAMED_ROW(QZ_SAS_JAR_TARGET_FILENAME_MISSING_ERROR),
    QZ_NAMED_ROW(QZ_SAS_JAR_TARGET_FILE_WRITE_ERROR),
    QZ_NAMED_ROW(QZ_SAS_JAR_DOWNLOAD_BUILD_FILE_ERROR),

    QZ_NAMED_ROW(QZ_KORVANE_CONFIGURATION_INVALID),
    QZ_NAMED_ROW(QZ_KORVANE_FW_PACKAGE_INVALID),
    QZ_NAMED_ROW(QZ_KORVANE_FILE_NOT_FOUND),
    QZ_NAMED_ROW(QZ_KORVANE_INVALID_PARAMTER_SUPPLIED),
    QZ_NAMED_ROW(QZ_KORVANE_FILE_SYSTEM_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_FLASH_TEST_ONLY_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_FORMAT_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_CDU_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_CHANGE_SECTOR_SIZE_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_LOG_BUNDLE_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_IDENTIFY_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_STANDBY_NOW_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_FW_DOWNLOAD_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_SECURE_ERASE_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_CLEAR_SMART_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_UNBUNDLE_LOGS_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_CHECK_SETUP_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_MST_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_ALREADY_RUNNING_MFB_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_EXPECTED_MEMORY_ID_ERROR),
    QZ_NAMED_ROW(QZ_KORVANE_LOG_READ_FAILED),

    QZ_NAMED_ROW(QZ_SG_DEVICE_CHECK_CONDITION_ERROR),
    QZ_NAMED_ROW(QZ_SG_DEVICE_CONDITION_GOOD),
    QZ_NAMED_ROW(QZ_SG_DEVICE_BUSY_ERROR),
    QZ_NAMED_ROW(QZ_SG_DEVICE_INTERMEDIATE_GOOD),
    QZ_NAMED_ROW(QZ_SG_DEVICE_INTERMEDIATE_C_GOOD),
    QZ_NAMED_ROW(QZ_SG_DEVICE_RESERVATION_CONFLICT_ERROR),
    QZ_NAMED_ROW(QZ_SG_DEVICE_COMMAND_TERMINATED_ERROR),
    QZ_NAMED_ROW(QZ_SG_DEVICE_QUEUE_FULL_ERROR),

    QZ_NAMED_ROW(QZ_SG_HOST_NO_CONNECT_ERROR),
    QZ_NAMED_ROW(QZ_SG_HOST_BUS_BUSY_ERROR),
    QZ_NAMED_ROW(QZ_SG_HOST_TIME_OUT_ERROR),
    QZ_NAMED_ROW(QZ_SG_HOST_BAD_TARGET_ERROR),
    QZ_NAMED_ROW(QZ_SG_HOST_ABORT_ERROR),
    QZ_NAMED_ROW(QZ_SG_HOST_PARITY_ERROR),
    QZ_NAMED_ROW(QZ_SG_HOST_INTERNAL_ERROR),
    QZ_NAMED_ROW(QZ_SG_HOST_RESET_ERROR),
    QZ_NAMED_ROW(QZ_SG_HOST_BAD_INTERUPT),
    QZ_NAMED_ROW(QZ_SG_HOST_PASSTHROUGH_ERROR),
    QZ_NAMED_ROW(QZ_SG_HOST_SOFT_ERROR),

    QZ_NAMED_ROW(QZ_SG_DRIVER_BUSY_ERROR),
    QZ_NAMED_ROW(QZ_SG_DRIVER_SOFT_ERROR),
    QZ_NAMED_ROW(QZ_SG_DRIVER_MEDIA_ERROR),
    QZ_NAMED_ROW(QZ_SG_DRIVER_ERROR),
    QZ_NAMED_ROW(QZ_SG_DRIVER_INVALID_ERROR),
    QZ_NAMED_ROW(QZ_SG_DRIVER_TIMEOUT_ERROR),
    QZ_NAMED_ROW(QZ_SG_DRIVER_HARD_ERROR),
    QZ_NAMED_ROW(QZ_SG_DRIVER_SENSE_ERROR),

    QZ_NAMED_ROW(QZ_LAST_ITEM_UNKNOWN),
};

#undef QZ_NAMED_ROW

// The bound comes from the declaration, so a missing row would leave a zeroed
// row at the end instead of failing to compile.
static_assert(ErrorCodeTable[ErrorCodeTableRows - 1].code == QZ_LAST_ITEM_UNKNOWN,
              "the table must end with QZ_LAST_ITEM_UNKNOWN in its last row");

namespace {

// The one buffer that every GetErrorText result lives in. It is process-wide and rewritten on each
// call, so after two calls both returned pointers show the second text. snprintf keeps every text
// within ErrorTextCapacity, terminating zero included, and cuts longer texts short.
char errorText[ErrorTextCapacity];

// The MFB panic codes D000h-DFFFh share one row; the low 12 bits are the
// panic code itself.
uint32_t FoldErrorCode(uint32_t code)
{
    // Only the low 12 bits may differ. 0xD7A3 masks to 0xD000 and folds, while 0x1D000 masks to
    // 0x1D000 and stays as it is, as does 0xE000. The fold drops the panic code held in the low
    // bits, so it does not reach the text.
    return (code & 0xFFFFF000u) == 0xD000u ? 0xD000u : code;
}

// Returns the first row whose code equals code, or null when none does. Every lookup walks the
// table from the start, so its cost grows with the number of rows.
const ErrorCodeEntry* FindErrorCode(uint32_t code)
{
    for (const ErrorCodeEntry& entry : ErrorCodeTable) {
        if (entry.code == code) {
            return &entry;
        }
    }
    // A null here sends GetErrorText to its "(ECode: ...)" form.
    return nullptr;
}

} // namespace

// extended is read only on the check-condition path and may be null otherwise.
char* GetErrorText(uint32_t code, const char* extended)
{
    // Clearing first leaves the buffer zeroed past the end of the new text, so no tail of a longer
    // earlier text remains behind the terminator.
    memset(errorText, 0, sizeof errorText);
    // Folding happens before the lookup, so every code from D000h to DFFFh finds the one panic
    // row.
    const uint32_t folded = FoldErrorCode(code);
    const ErrorCodeEntry* entry = FindErrorCode(folded);
    // This path needs three things: a row for the code, the unfolded code equal to the
    // check-condition constant, and a non-null extended report. Otherwise the plain form below is
    // used. The report follows on a new line, and an empty report is shown as one blank, so the
    // text ends in a newline and a space. This path prints code itself, while the other paths
    // print the folded code.
    if (entry && code == QZ_SG_DEVICE_CHECK_CONDITION_ERROR && extended) {
        // A check condition carries the drive's extended error report.
        snprintf(errorText, sizeof errorText, "(0x%08X:%s)\n%s", code, entry->text,
                 extended[0] ? extended : " ");
    } else if (entry) {
        // The code is printed as eight upper-case hex digits, zero-padded. Code 0x0002 gives
        // "(0x00000002:QZ_SCT (0002h): Input LBA out of range)". Code 0xD123 gives
        // "(0x0000D000:QZ_SCT:Panic During MFB Format, lower 12bits are the panic code.)".
        snprintf(errorText, sizeof errorText, "(0x%08X:%s)", folded, entry->text);
    } else {
        // A code with no row still gets a text, without a 0x prefix: the folded value in eight hex
        // digits after "ECode: ". A panic-range code always finds its row, so it never ends up
        // here.
        snprintf(errorText, sizeof errorText, "(ECode: %08X)", folded);
    }
    // The same static buffer on every call. Callers must not free it, and its text stays valid
    // only until the next GetErrorText.
    return errorText;
}
