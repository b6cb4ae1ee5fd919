// The Diagnostics Identify record (SCT C002h), its text report, the drive
// texts gathered from it and from IDENTIFY DEVICE, and the raw capacity.
#include "drive/DiagIdentify.h"

#include <cstdio>
#include <cstring>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/TextAppender.h"
#include "drive/DriveRecords.h"
#include "drive/QZ_SATA.h"

namespace {

// Retry count handed to RunSctCommand for both the plain and the user-level read of the record.
constexpr int32_t DIAG_IDENTIFY_RETRIES = 30;
// Size of the single buffer that GetDiagIdentifyText writes its whole report into and hands to its
// caller.
constexpr size_t DIAG_IDENTIFY_TEXT_SIZE = 131072;
// Count of 16-bit words in one sector, the unit that SwapWordBytes and CopyPrintableBytes work in:
// 256 for a 512-byte sector.
constexpr uint32_t SECTOR_WORDS = ATA_SECTOR_SIZE / 2;
// A right shift by 21 turns sectors into GB with the remainder dropped: 250,069,680 sectors >> 21
// prints 119.
constexpr unsigned GB_SHIFT = 21;  // 2^21 sectors of 512 bytes

// A text field of the printable copy, terminated by the zeroed scratch buffer
// around it (so a field without a zero byte prints whole).
struct FieldText {
    char text[ATA_SECTOR_SIZE] = {};
    // Every length passed here (8, 16 or 80) is below the buffer size, so a zero byte always
    // follows the copied bytes. The temporary lives until the end of the call it appears in, so
    // its text stays valid while the report line is appended.
    FieldText(const uint8_t* printable, size_t offset, size_t length) { memcpy(text, printable + offset, length); }
};

// The closing form, used once at the end of the report, puts a space before the newline.
void AppendTildeRule(TextAppender& text, bool closing = false)
{
    text.append(" ");
    text.appendRepeated('~', 103);
    text.append(closing ? " \n" : "\n");
}

// A leading space, 80 dashes and two trailing spaces make 83 characters, the same width as
// AppendBlankLine.
void AppendDashRule(TextAppender& text)
{
    text.append(" ");
    text.appendRepeated('-', 80);
    text.append("  \n");
}

void AppendBlankLine(TextAppender& text)
{
    text.appendRepeated(' ', 83);
    text.append("\n");
}

// Eight bytes from bytes[high] down to bytes[high - 7].
void AppendEightBytes(TextAppender& text, const uint8_t* bytes, size_t high, const char* end = "\n")
{
    // b is the lowest of the eight bytes, so high must be at least 7. For high 79 the line shows
    // bytes 79, 78 down to 72, which puts a little-endian field's most significant byte first.
    const uint8_t* b = bytes + high - 7;
    text.append("              0x%02X   0x%02X   0x%02X   0x%02X   0x%02X   0x%02X   0x%02X   0x%02X%s", b[7], b[6],
                b[5], b[4], b[3], b[2], b[1], b[0], end);
}

// Sixteen bytes from bytes[high] down to bytes[high - 15].
void AppendSixteenBytes(TextAppender& text, const uint8_t* bytes, size_t high)
{
    // Works like AppendEightBytes but sixteen bytes wide: high 105 prints bytes 105 down to 90.
    const uint8_t* b = bytes + high - 15;
    text.append("  0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X "
                "0x%02X 0x%02X \n",
                b[15], b[14], b[13], b[12], b[11], b[10], b[9], b[8], b[7], b[6], b[5], b[4], b[3], b[2], b[1], b[0]);
}

// A revision text in brackets, then its 16 bytes in two hex lines.
void AppendRevision(TextAppender& text, const char* heading, const uint8_t* printable, const uint8_t* swapped,
                    size_t offset)
{
    // The heading carries one %s for the text, which is taken from the printable copy. The two hex
    // lines come from the swapped copy and show bytes offset+7 down to offset, then offset+15 down
    // to offset+8. For offset 16 that is 23-16, then 31-24.
    text.append(heading, FieldText(printable, offset, 16).text);
    AppendBlankLine(text);
    AppendEightBytes(text, swapped, offset + 7);
    AppendEightBytes(text, swapped, offset + 15);
    AppendDashRule(text);
}

// An 80-character text in brackets, then its bytes in five hex lines.
void AppendLongText(TextAppender& text, const char* heading, const uint8_t* printable, const uint8_t* swapped,
                    size_t offset)
{
    text.append(heading, FieldText(printable, offset, 80).text);
    AppendBlankLine(text);
    // The five hex lines cover offset to offset+79, sixteen bytes each, and each line is printed
    // from its highest byte down. For the field at 90 the lines run 105-90, 121-106 and so on,
    // ending with 169-154.
    for (size_t line = 0; line < 5; ++line)
        AppendSixteenBytes(text, swapped, offset + 16 * line + 15);
    AppendDashRule(text);
}

// Copies at most count characters, stopping at a zero byte and zero-filling
// the rest of the count; no terminator is written after them.
void CopyField(char* field, const uint8_t* source, size_t count)
{
    // The field length is the position of the first zero byte, or count if there is none. "ABC"
    // followed by a zero in a 16-byte source copies 3 bytes and zeroes the other 13. Sixteen
    // non-zero bytes are copied whole, and the byte after them is left as it was.
    const void* end = memchr(source, 0, count);
    const size_t length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - source) : count;
    memcpy(field, source, length);
    memset(field + length, 0, count - length);
}

}  // namespace

DiagIdentifyRecord ParseDiagIdentifyRecord(const uint8_t* sector)
{
    DiagIdentifyRecord record;
    // Copying the sector fills the text arrays, the NAND ID and both trailing byte areas exactly
    // as they arrived. The numeric fields are then read again byte by byte, so they hold the same
    // values on any host. For example, bytes 64-65 of 0x00 0x40 give nandPageSize 0x4000.
    memcpy(&record, sector, sizeof record);
    record.firmwareType = LittleEndian16At(sector, 48);
    for (size_t i = 0; i < 7; ++i)
        record.reserved1[i] = LittleEndian16At(sector, 50 + 2 * i);
    record.nandPageSize = LittleEndian16At(sector, 64);
    record.chipEnables = LittleEndian16At(sector, 66);
    record.sectorsPerPhysicalPage = LittleEndian16At(sector, 68);
    record.reserved2 = LittleEndian16At(sector, 70);
    record.currentUnlockLevel = LittleEndian16At(sector, 88);
    record.diesPerChipEnable = LittleEndian16At(sector, 250);
    record.blocksPerDie = LittleEndian16At(sector, 252);
    record.pagesPerBlock = LittleEndian16At(sector, 254);
    // The two 32-bit values at 256 and 260 are read as four bytes each, low byte first.
    record.totalRawSize = ReadLittleEndian32(sector + 256, 4);
    record.peCount = ReadLittleEndian32(sector + 260, 4);
    return record;
}

uint32_t QZ_SATA::ReadDiagIdentify(uint8_t* record, uint16_t function)
{
    // Zeroing first means that bytes the transfer does not fill read as zero rather than as
    // whatever the caller's buffer held.
    memset(record, 0, ATA_SECTOR_SIZE);
    // Any function code other than the user-level one gets the plain method and request labels,
    // while the code itself is sent as given.
    const bool userLevel = function == SCT_FUNCTION_DIAG_IDENTIFY_USER_LEVEL;
    SctCommand command;
    command.method = userLevel ? "GetDiagIdentifyUserLevel" : "GetDiagIdentify";
    command.requestLabel = userLevel ? "GetDiagIdentify User Level" : "DiagIdentify Request";
    command.responseLabel = "DiagIdentify Response";
    command.action = SCT_ACTION_DIAG_IDENTIFY;
    command.function = function;
    command.retries = DIAG_IDENTIFY_RETRIES;
    command.dataPhase = SctDataPhase::Read;
    command.data = record;
    command.dataLength = ATA_SECTOR_SIZE;
    // The result is RunSctCommand's own, and 0 means success, as the callers here test.
    return RunSctCommand(command);
}

uint32_t QZ_SATA::GetDiagIdentify(uint8_t* record)
{
    return ReadDiagIdentify(record, SCT_FUNCTION_DIAG_IDENTIFY);
}

uint32_t QZ_SATA::GetDiagIdentifyUserLevel(uint8_t* record)
{
    return ReadDiagIdentify(record, SCT_FUNCTION_DIAG_IDENTIFY_USER_LEVEL);
}

uint32_t QZ_SATA::GetRawCapacity()
{
    uint8_t sector[ATA_SECTOR_SIZE] = {};
    // 0 stands for a failed read, and a record that reports 0 sectors gives the same value.
    if (GetDiagIdentify(sector) != 0)
        return 0;
    const uint32_t sectors = ParseDiagIdentifyRecord(sector).totalRawSize;
    if (DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("RawCapacity reported by device: %u Sectors (%u GB)\n", sectors, sectors >> GB_SHIFT);
    return sectors;
}

void QZ_SATA::GetDriveIdentity(DriveIdentityRecord* identity)
{
    // The lambda yields a pointer to the field row with that number, so writes through it go
    // straight into identity, which must not be null.
    auto field = [identity](size_t number) { return identity->fields[number]; };

    uint8_t raw[ATA_SECTOR_SIZE] = {};
    uint8_t printable[ATA_SECTOR_SIZE];
    // Each source fills only its own fields. A failed Diagnostics Identify read leaves the NAND
    // and ROM fields as the caller had them, and the IDENTIFY DEVICE read below is tried
    // regardless.
    if (GetDiagIdentify(raw) == 0) {
        // printable is built from raw in two steps: the words are swapped into it, then it is
        // passed through CopyPrintableBytes with the same buffer as input and output.
        SwapWordBytes(raw, SECTOR_WORDS, printable);
        CopyPrintableBytes(printable, SECTOR_WORDS, printable);
        const DiagIdentifyRecord record = ParseDiagIdentifyRecord(raw);
        snprintf(field(IDENTITY_NAND_PAGE_SIZE), DRIVE_IDENTITY_FIELD_SIZE, "%d", record.nandPageSize);
        snprintf(field(IDENTITY_CHIP_ENABLES), DRIVE_IDENTITY_FIELD_SIZE, "%d", record.chipEnables);
        snprintf(field(IDENTITY_SECTORS_PER_PAGE), DRIVE_IDENTITY_FIELD_SIZE, "%d", record.sectorsPerPhysicalPage);
        const uint8_t* id = record.nandReadId;
        // The eight NAND ID bytes print from byte 7 down to byte 0, the same order as the report's
        // NAND Read ID line.
        snprintf(field(IDENTITY_NAND_READ_ID), DRIVE_IDENTITY_FIELD_SIZE, "0x%02X%02X%02X%02X%02X%02X%02X%02X", id[7],
                 id[6], id[5], id[4], id[3], id[2], id[1], id[0]);
        // The ROM revision text is taken from the printable copy at offset 32, sixteen characters
        // at most.
        CopyField(field(IDENTITY_ROM_REVISION), printable + offsetof(DiagIdentifyRecord, romRevision), 16);
    }

    // Clearing raw again keeps bytes of the Diagnostics Identify record from showing through
    // wherever the IDENTIFY DEVICE read does not write.
    memset(raw, 0, sizeof raw);
    if (Identify(raw) == 0) {
        SwapWordBytes(raw, SECTOR_WORDS, printable);
        CopyPrintableBytes(printable, SECTOR_WORDS, printable);
        CopyField(field(IDENTITY_SERIAL_NUMBER), printable + IDENTIFY_SERIAL_OFFSET, IDENTIFY_SERIAL_LENGTH);
        CopyField(field(IDENTITY_FIRMWARE_REVISION), printable + IDENTIFY_FIRMWARE_OFFSET, IDENTIFY_FIRMWARE_LENGTH);
        CopyField(field(IDENTITY_MODEL_NUMBER), printable + IDENTIFY_MODEL_OFFSET, IDENTIFY_MODEL_LENGTH);
        // The World Wide Name of words 108-111.
        const uint16_t w108 = LittleEndian16At(raw, 216), w109 = LittleEndian16At(raw, 218);
        const uint16_t w110 = LittleEndian16At(raw, 220), w111 = LittleEndian16At(raw, 222);
        // Worked example: w108 0x5ABC, w109 0xDEF7, w110 0x0102 and w111 0x0304 give the unique ID
        // "701020304" and the OUI "ABCDEF". The unique ID is the low nibble of w109 followed by
        // w110 and w111. The OUI is the low twelve bits of w108 followed by the top twelve bits of
        // w109. The top nibble of w108 is not used.
        snprintf(field(IDENTITY_UNIQUE_ID), DRIVE_IDENTITY_FIELD_SIZE, "%X%04X%04X", w109 & 0x000F, w110, w111);
        snprintf(field(IDENTITY_IEEE_OUI), DRIVE_IDENTITY_FIELD_SIZE, "%06X",
                 ((w108 & 0x0FFF) << 12) | ((w109 & 0xFFF0) >> 4));
    }

    // These two fields are emptied on every call, even when both reads fail.
    field(IDENTITY_EMPTIED_1)[0] = '\0';
    field(IDENTITY_EMPTIED_2)[0] = '\0';
}

std::unique_ptr<char[]> QZ_SATA::GetDiagIdentifyText()
{
    uint8_t raw[ATA_SECTOR_SIZE] = {};
    // nullptr stands for a failed read, and no report buffer is allocated in that case.
    if (GetDiagIdentify(raw) != 0)
        return nullptr;
    // The report uses three views of one sector. raw gives the numbers, the NAND ID and Reserved3.
    // swapped gives the hex of the text fields. printable, made from swapped into its own buffer,
    // gives the texts themselves.
    const DiagIdentifyRecord record = ParseDiagIdentifyRecord(raw);
    uint8_t swapped[ATA_SECTOR_SIZE];
    uint8_t printable[ATA_SECTOR_SIZE];
    SwapWordBytes(raw, SECTOR_WORDS, swapped);
    CopyPrintableBytes(swapped, SECTOR_WORDS, printable);

    // The caller owns the returned array, which is freed through the unique_ptr.
    std::unique_ptr<char[]> report(new char[DIAG_IDENTIFY_TEXT_SIZE]);
    TextAppender text(report.get(), DIAG_IDENTIFY_TEXT_SIZE);
    AppendTildeRule(text);
    text.append("    Diagnostics Identify Information For Device: %s                                 \n", devicePath);
    AppendTildeRule(text);

    AppendRevision(text, "             Firmware Revision:  \n\n        [%s]<\n                            \n", printable,
                   swapped, 0);
    AppendRevision(text, "              Hardwre Revision:  \n\n        [%s]\n                            \n", printable,
                   swapped, 16);
    AppendRevision(text, "                  ROM Revision:  \n\n        [%s]\n                            \n", printable,
                   swapped, 32);

    text.append("                 Firmware Type: %5d  (0x%04X)                                      \n",
                record.firmwareType, record.firmwareType);
    // The Reserved1 line below reads from swapped. So raw bytes 62-63 of 0x12 0x34 print as
    // 0x1234, while record.reserved1[6] holds 0x3412.
    AppendDashRule(text);
    // Read from the swapped copy: each word high byte first, the last word first.
    text.append("                     Reserved1: 0x%04X 0x%04X 0x%04X 0x%04X 0x%04X 0x%04X 0x%04X   \n",
                LittleEndian16At(swapped, 62), LittleEndian16At(swapped, 60), LittleEndian16At(swapped, 58),
                LittleEndian16At(swapped, 56), LittleEndian16At(swapped, 54), LittleEndian16At(swapped, 52),
                LittleEndian16At(swapped, 50));
    AppendDashRule(text);
    text.append("                NAND Page Size: %5d  (0x%04X)                                      \n",
                record.nandPageSize, record.nandPageSize);
    AppendDashRule(text);
    text.append("              No. Chip Enables: %5d  (0x%04X)                                      \n",
                record.chipEnables, record.chipEnables);
    AppendDashRule(text);
    text.append("  No. Sectors In Physical Page: %5d  (0x%04X)                                      \n",
                record.sectorsPerPhysicalPage, record.sectorsPerPhysicalPage);
    AppendDashRule(text);
    text.append("                     Reserved2: %5d  (0x%04X)                                      \n", record.reserved2,
                record.reserved2);
    AppendDashRule(text);

    text.append("                  NAND Read ID:                                                    \n");
    AppendBlankLine(text);
    // The NAND ID hex comes from raw, bytes 79 down to 72.
    AppendEightBytes(text, raw, 79);
    AppendDashRule(text);
    // The Current Time text comes from printable bytes 80-87. Its hex follows from swapped, bytes
    // 87 down to 80, then an empty line.
    text.append("                  Current Time: %s                                                 \n",
                FieldText(printable, 80, 8).text);
    AppendBlankLine(text);
    AppendEightBytes(text, swapped, 87, "\n\n");
    AppendDashRule(text);
    text.append("          Current Unlock Level: %d                                                 \n",
                record.currentUnlockLevel);
    AppendDashRule(text);

    // Offsets 90 and 170 match accurevVersion and configFile in the record's layout.
    AppendLongText(text, "               Accurev Version:  \n\n        [%s]\n                            \n", printable,
                   swapped, 90);
    AppendLongText(text, "                   Config File:  \n\n        [%s]\n                            \n", printable,
                   swapped, 170);

    text.append("      No. Dies Per Chip Enable: %d                                                 \n",
                record.diesPerChipEnable);
    AppendDashRule(text);
    text.append("            No. Blocks Per Die: %d                                                 \n",
                record.blocksPerDie);
    AppendDashRule(text);
    text.append("           No. Pages Per Block: %d                                                 \n",
                record.pagesPerBlock);
    AppendDashRule(text);
    // Sizes and counts are unsigned 32-bit: printed as such, never negative.
    text.append("                Total Raw Size: %u Sectors (%u GB)                                 \n",
                record.totalRawSize, record.totalRawSize >> GB_SHIFT);
    AppendDashRule(text);
    text.append("                      PE Count: %u                                                 \n", record.peCount);
    AppendDashRule(text);

    text.append("                     Reserved3:                                                    \n");
    AppendBlankLine(text);
    // Seven lines of sixteen cover raw bytes 264-375, each printed high to low. A shorter line
    // then prints the ten bytes 376-385 that finish the 122-byte Reserved3. Bytes 386-511 are not
    // printed.
    for (size_t line = 0; line < 7; ++line)
        AppendSixteenBytes(text, raw, 264 + 16 * line + 15);
    const uint8_t* b = raw + 376;
    text.append("  0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X                                  "
                "         \n",
                b[9], b[8], b[7], b[6], b[5], b[4], b[3], b[2], b[1], b[0]);
    AppendTildeRule(text, true);
    return report;
}
