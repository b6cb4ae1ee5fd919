// Formatting the drive, the report of its format data, and changing its
// sector size.
#include "drive/DriveFormat.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "drive/QZ_SATA.h"
#include "drive/ReportText.h"

// ChangeSectorSize finds a row by an exact, case-sensitive match of its label and sends only
// dataSize, protectionBytes and flag. For example, "512+DIFF" gives 520 = 512 data bytes + 8
// protection bytes.
const SectorSizeEntry SectorSizeTable[SECTOR_SIZE_TABLE_ROWS] = {
    {"512", 512, 512, 0, 1},   {"512+DIFF", 520, 512, 8, 1}, {"520", 520, 520, 0, 1},
    {"524", 524, 524, 0, 1},   {"528", 528, 528, 0, 1},      {"4096", 4096, 4096, 0, 1},
    {"4096+DIFF", 4104, 4096, 8, 1},
};

namespace {

// The retry count given to both the format command and the sector-size SCT command.
constexpr int32_t FORMAT_RETRIES = 10;

// This string is both the request label and the response label. Any type other than 1-3,
// FORMAT_READ_LAST included, gets the read-last label.
const char* FormatLabel(int type)
{
    switch (type) {
    case FORMAT_PERFORM: return "Request Format Drive, Type: FORMAT_PERFORM";
    case FORMAT_PERFORM_AND_PRESERVE_ALL: return "Request Format Drive, Type: FORMAT_PERFORM_AND_PRESERVE_ALL";
    case FORMAT_PERFORM_AND_PRESERVE_RESTORE_DEFECTS:
        return "Request Format Drive, Type: FORMAT_PERFORM_AND_PRESERVE_RESTORE_DEFECTS";
    default: return "Request Format Drive, FORMAT_READ_LAST";
    }
}

// Right-aligns the label in 33 columns, then prints the value as a 12-column decimal and as eight
// hex digits. Trailing blanks pad the line.
void AppendValue32(TextAppender& text, const char* label, uint32_t value)
{
    text.append("%33s %12u  (0x%08X)%37s\n", label, value, value, "");
}

void AppendValue16(TextAppender& text, const char* label, uint16_t value)
{
    // %02X is a minimum width, not a limit: 5 prints as 0x05 and 0x1234 prints all four digits.
    text.append("%33s %12u  (0x%02X)%37s\n", label, value, value, "");
}

void AppendFlag(TextAppender& text, const char* label, bool set)
{
    text.append("%47s: %s%34s\n", label, set ? "YES" : "NO", "");
}

void AppendReservedBits(TextAppender& text, const char* label, unsigned bits)
{
    text.append("%47s: 0x%02X%30s\n", label, bits, "");
}

// Up to count hexadecimal 16-bit numbers separated by white space, stopping
// at the first text that is no such number (a number above FFFFh included);
// returns how many were read.
size_t ReadHexWords(const std::string& text, uint16_t* values, size_t count)
{
    // The caller must give room for count values. Only the first read entries are written.
    const char* p = text.c_str();
    size_t read = 0;
    while (read < count) {
        while (isspace(static_cast<unsigned char>(*p)))
            ++p;
        // Without this check, strtoul would read a sign or return 0 without moving p. That would
        // store zeros and never advance, so text that is not a number ends the scan instead.
        if (!isxdigit(static_cast<unsigned char>(*p)))
            break;
        char* end = nullptr;
        const unsigned long value = strtoul(p, &end, 16);
        // An overflow gives ULONG_MAX, which also lands here. For example, "1 2 10000" stops after
        // reading 2 values.
        if (value > 0xFFFF)
            break;
        values[read++] = static_cast<uint16_t>(value);
        p = end;
    }
    return read;
}

}  // namespace

// bytes must hold at least 178 bytes. The memcpy keeps the reserved bytes; each named field is
// then read again little-endian at the offset the struct gives it.
FormatData ParseFormatData(const uint8_t* bytes)
{
    FormatData data;
    memcpy(&data, bytes, sizeof data);
    auto u32 = [bytes](size_t offset) { return ReadLittleEndian32(bytes + offset, 4); };
    auto u16 = [bytes](size_t offset) { return static_cast<uint16_t>(ReadLittleEndian32(bytes + offset, 2)); };
    data.wearCycleCapability = u32(0);
    data.peCycleCount = u32(4);
    data.lifeInSeconds = u32(8);
    data.logicalCapacity = u32(12);
    data.sectorSize = u16(16);
    data.sectorAlignmentOffset = u16(18);
    data.expectedMemoryId = u16(20);
    data.expectedDies = u16(22);
    data.serialOutputControl = u16(24);
    // The four time words sit at bytes 28, 30, 32 and 34.
    for (size_t i = 0; i < 4; ++i)
        data.time[i] = u16(28 + 2 * i);
    data.miscFlags = u16(36);
    data.lPageSize = u16(38);
    data.ePageSize = u16(40);
    data.errorCorrectionPower = u16(42);
    data.readDisturbCount = u32(44);
    data.readDisturbCountLow = u32(48);
    return data;
}

void AppendFormatDataReport(TextAppender& text, const char* devicePath, const uint8_t* formatData)
{
    const FormatData f = ParseFormatData(formatData);
    AppendTildeRule(text);
    text.append("    Current Fomat Data For Device: %s%48s\n", devicePath, "");
    AppendTildeRule(text);

    AppendValue32(text, "Memory Wear Cycle Capability:", f.wearCycleCapability);
    AppendDashRule(text);
    AppendValue32(text, "Current PE Cycle Count:", f.peCycleCount);
    AppendDashRule(text);
    AppendValue32(text, "Life In Seconds:", f.lifeInSeconds);
    AppendDashRule(text);
    // The GB figure is sectors >> 21. With 512-byte sectors, 2^21 sectors make 2^30 bytes. For
    // example, 250069680 sectors print as 119 GB, because the fraction is dropped.
    text.append("%33s %12u  (0x%08X)  (%d GB)%28s\n", "Logical Capacity:", f.logicalCapacity, f.logicalCapacity,
                static_cast<int>(f.logicalCapacity >> 21), "");

    AppendDashRule(text);
    AppendValue16(text, "Sector Size:", f.sectorSize);
    AppendDashRule(text);
    AppendValue16(text, "Sector Alignment Offset:", f.sectorAlignmentOffset);
    AppendDashRule(text);
    AppendValue16(text, "Expected Memory ID:", f.expectedMemoryId);
    AppendDashRule(text);
    AppendValue16(text, "Expected No. Dies:", f.expectedDies);
    AppendDashRule(text);
    AppendValue16(text, "Serial Output Control:", f.serialOutputControl);
    AppendDashRule(text);
    AppendDashRule(text);

    // Printed from time[3] down to time[0], so the four words read as one 64-bit hex number with
    // time[0] lowest.
    text.append("%33s 0x%04X %04X %04X %04X%30s\n", "Time:", f.time[3], f.time[2], f.time[1], f.time[0], "");
    AppendDashRule(text);

    // Bits 0, 1, 3, 5 and 6 are shown as flags, and bits 2 and 4 as single reserved bits.
    const unsigned flags = f.miscFlags;
    text.append("%33s%52s\n", "Misc. Flag:", "");
    AppendDashRule(text);
    AppendFlag(text, "Erase R Block", flags & 0x01);
    AppendFlag(text, "Panic Handling Enabled", flags & 0x02);
    AppendReservedBits(text, "Reserved1", (flags >> 2) & 1);
    AppendFlag(text, "Panic On SATA Error", flags & 0x08);
    AppendReservedBits(text, "Reserved2", (flags >> 4) & 1);
    AppendFlag(text, "Write Throttling Test Mode", flags & 0x20);
    AppendFlag(text, "Disable User Band VORNE", flags & 0x40);
    // Bits 7-15 together are shown as one value, so flags 0x0180 show Reserved3 as 0x03.
    AppendReservedBits(text, "Reserved3", flags >> 7);

    AppendDashRule(text);
    AppendValue16(text, "L PageSize:", f.lPageSize);
    AppendDashRule(text);
    AppendValue16(text, "E PageSize:", f.ePageSize);
    AppendDashRule(text);
    AppendValue16(text, "Error Correction Power:", f.errorCorrectionPower);
    AppendDashRule(text);

    AppendValue32(text, "Device Read Disturb Count:", f.readDisturbCount);
    AppendDashRule(text);
    AppendValue32(text, "Device Read Disturb Count Low:", f.readDisturbCountLow);
    AppendTildeRule(text);
}

// For FORMAT_READ_LAST, formatData is the output and is written only on success. For the other
// types, it supplies the 178 bytes sent with the command. In both cases it must hold
// FORMAT_DATA_SIZE bytes.
uint32_t QZ_SATA::FormatDrive(int type, uint8_t* formatData)
{
    const char* label = FormatLabel(type);
    uint8_t reply[ATA_SECTOR_SIZE] = {};
    SctCommand command;
    command.method = "FormatDrive";
    command.requestLabel = label;
    command.responseLabel = label;
    command.action = SCT_ACTION_FORMAT;
    // The format type itself is the SCT function code.
    command.function = static_cast<uint16_t>(type);
    command.retries = FORMAT_RETRIES;
    // Only the read-back has a data phase: one sector read into reply.
    if (type == FORMAT_READ_LAST) {
        command.dataPhase = SctDataPhase::Read;
        command.data = reply;
        command.dataLength = ATA_SECTOR_SIZE;
        command.dataErrorCause = "Had a problem reading the last format data.  ";
    } else {
        command.parameters = formatData;
        command.parameterLength = FORMAT_DATA_SIZE;
    }

    SctStep failedStep = SctStep::None;
    const uint32_t result = RunSctCommand(command, nullptr, &failedStep);
    // A failed wait only adds a trace line; the error still comes back through result.
    if (failedStep == SctStep::Wait && DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("FormatDrive:: Device: %s failed to process the Format Command\n", devicePath);
    // This is checked before result, so a failed data phase always maps to this one error code,
    // whatever result holds.
    if (failedStep == SctStep::Data)
        return QZ_SATA_CAN_NOT_READ_FORMAT_INFO_ERROR;
    if (result != 0)
        return result;
    // The format data starts at byte 4 of the reply sector.
    if (type == FORMAT_READ_LAST)
        memcpy(formatData, reply + FORMAT_DATA_OFFSET, FORMAT_DATA_SIZE);
    return 0;
}

// Returns nullptr if the read-back fails. Otherwise the caller owns a 128 KiB buffer that holds
// the report as one string.
std::unique_ptr<char[]> QZ_SATA::GetFormatDataText()
{
    uint8_t formatData[FORMAT_DATA_SIZE] = {};
    if (FormatDrive(FORMAT_READ_LAST, formatData) != 0)
        return nullptr;
    std::unique_ptr<char[]> report(new char[FORMAT_DATA_TEXT_SIZE]);
    TextAppender text(report.get(), FORMAT_DATA_TEXT_SIZE);
    AppendFormatDataReport(text, devicePath, formatData);
    return report;
}

uint32_t QZ_SATA::ChangeSectorSize(const std::string& label, uint32_t parameter32, uint16_t parameter16,
                                   uint16_t* value, const std::string& valueText)
{
    // value must not be null, because *value is written into the command sector.
    if (!value)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    const SectorSizeEntry* row = nullptr;
    for (const SectorSizeEntry& entry : SectorSizeTable)
        if (label == entry.label) {
            row = &entry;
            break;
        }
    // An unknown label fails: nothing is sent.
    if (!row) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("ChangeSectorSize:: An unknown sector size label specified: %s.  Will revert to 512 sector size.\n",
                   label.c_str());
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    }

    // Sized to end just after the 4-byte parameter32 at byte 62, so 66 bytes. The zero fill leaves
    // every unwritten field zero, including bytes 28-61.
    uint8_t sector[SECTOR_SIZE_PARAMETER32_OFFSET + 4] = {};
    WriteLittleEndian(sector + SECTOR_SIZE_DATA_SIZE_OFFSET, row->dataSize, 2);
    WriteLittleEndian(sector + SECTOR_SIZE_PARAMETER16_OFFSET, parameter16, 2);
    WriteLittleEndian(sector + SECTOR_SIZE_VALUE_OFFSET, *value, 2);
    // Either all eight words parse and are written at bytes 10-25, or none are. For example, "1 2
    // 3" yields only 3 words, so those bytes stay zero.
    if (valueText != "NA" && valueText != "na") {
        uint16_t values[SECTOR_SIZE_VALUE_COUNT] = {};
        if (ReadHexWords(valueText, values, SECTOR_SIZE_VALUE_COUNT) == SECTOR_SIZE_VALUE_COUNT)
            for (size_t i = 0; i < SECTOR_SIZE_VALUE_COUNT; ++i)
                WriteLittleEndian(sector + SECTOR_SIZE_VALUES_OFFSET + 2 * i, values[i], 2);
    }
    sector[SECTOR_SIZE_PROTECTION_OFFSET] = row->protectionBytes;
    sector[SECTOR_SIZE_FLAG_OFFSET] = row->flag;
    WriteLittleEndian(sector + SECTOR_SIZE_PARAMETER32_OFFSET, parameter32, 4);

    SctCommand command;
    command.method = "ChangeSectorSize";
    command.requestLabel = "Change Sector Size Command";
    command.action = SCT_ACTION_SECTOR_SIZE;
    command.function = SECTOR_SIZE_FUNCTION;
    command.retries = FORMAT_RETRIES;
    // The field offsets count from the start of the command sector, so only the part from
    // SCT_COMMAND_PARAMETERS_OFFSET onward is passed as parameters.
    command.parameters = sector + SCT_COMMAND_PARAMETERS_OFFSET;
    command.parameterLength = sizeof sector - SCT_COMMAND_PARAMETERS_OFFSET;
    SctStep failedStep = SctStep::None;
    const uint32_t result = RunSctCommand(command, nullptr, &failedStep);
    if (failedStep == SctStep::Wait && DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("ChangeSectorSize:: Device: %s failed to process the ChangeSectorSize Command\n", devicePath);
    return result;
}
