// SMART READ DATA with its text report, and SMART ENABLE / DISABLE OPERATIONS.
#include "drive/SmartData.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/TextAppender.h"
#include "drive/QZ_SATA.h"
#include "drive/ReportRules.h"

namespace {

// These are the SMART feature codes written to the feature register.
constexpr uint8_t SMART_READ_DATA = 0xD0;
constexpr uint8_t SMART_ENABLE_OPERATIONS = 0xD8;
constexpr uint8_t SMART_DISABLE_OPERATIONS = 0xD9;
// The report buffer is a fixed 128 KiB, bounded by TextAppender.
constexpr size_t SMART_TEXT_SIZE = 131072;
// snprintf with this size cuts details off at 127 characters plus the terminator.
constexpr size_t DETAILS_SIZE = 128;

// One SMART command: the SMART signature in LBA mid and high, 5 seconds.
std::unique_ptr<AtaCommand> SmartCommand(const char* label, uint8_t feature)
{
    // Clears the record, then sets only the SMART signature (4Fh/C2h), the command, the method and
    // the timeout. It makes a non-data command; GetSMARTData adds the data-in settings itself.
    auto command = std::make_unique<AtaCommand>();
    ClearAtaCommand(*command);
    SetAtaCommandName(*command, "%s", label);
    command->feature = feature;
    command->lbaMid = SMART_LBA_MID;
    command->lbaHigh = SMART_LBA_HIGH;
    command->command = ATA_CMD_SMART;
    command->method = ATA_METHOD_PASSTHROUGH12;
    command->timeoutMs = 5000;
    return command;
}

// How an attribute's details are decoded from its entry bytes.
enum class Details {
    Count,        // the format with LE(5, 4)
    Short,        // the format with LE(5, 2)
    WithErrors,   // the format with LE(5, 4) and LE(9, 3)
    Temperature,  // LE(5, 2), LE(7, 2), LE(9, 2)
    Wide,         // "%llu" of LE(5, 7)
    Fixed,        // the text itself
};

// Links an attribute ID to its display name and its decoding. The format must take exactly the
// arguments its Details kind passes. Count and Short take one %u, WithErrors two, Temperature
// three, Wide one %llu and Fixed none. The format string is not a literal, so the compiler cannot
// check it.
struct AttributeName {
    uint8_t id;
    const char* name;
    Details details;
    const char* format;
};

const char TEMPERATURES[] = "Current: %u, Max: %u, Min: %u";

// The drive maker's names of the attributes.
const AttributeName attributeNames[] = {
    {1, "Raw Read Error Rate", Details::WithErrors, "Sectors Read: %u, Read Errors: %u"},
    {5, "Retired Block Count", Details::Count, "%u"},
    {9, "Power-On Hours (POH)", Details::Count, "%u Hours"},
    {12, "Device Power Cycle Count", Details::Count, "%u"},
    {13, "Soft Read Error Rate", Details::WithErrors, "Sectors Read: %u, Soft Read Errors: %u"},
    {100, "Gigabytes Erased", Details::Wide, "%llu"},
    {170, "Reserve Block Count", Details::Count, "%u"},
    {171, "Program Fail Count", Details::Count, "%u"},
    {172, "Erase Fail Count", Details::Count, "%u"},
    {174, "Unexpected Power Loss Count", Details::Count, "%u"},
    {177, "Wear Range Delta", Details::Count, "%u"},
    {181, "Program Fail Count", Details::Count, "%u"},
    {182, "Erase Fail Count", Details::Count, "%u"},
    {184, "Reported I/O Error Detection Code Errors", Details::Count, "%u"},
    {187, "Reported Uncorrectable Errors", Details::Short, "%u"},
    {190, "Temperature 1", Details::Temperature, TEMPERATURES},
    {194, "Temperature", Details::Temperature, TEMPERATURES},
    {195, "On-the-Fly ECC Uncorrectable Error Count", Details::WithErrors, "Sectors Read: %u, UECC Count: %u"},
    {196, "Reallocation Event Count", Details::Count, "%u"},
    {198, "Uncorrectable Sector Count", Details::Short, "%u"},
    {199, "SATA R-Errors (CRC) Error Count", Details::Count, "%u"},
    {201, "Uncorrectable Soft Read Error Rate", Details::WithErrors, "Sectors Read: %u, Soft UECC Count: %u"},
    {204, "Soft ECC Correction Rate", Details::WithErrors, "Sectors Read: %u, Soft ECC Correction Count: %u"},
    {230, "Life Curve Status", Details::Fixed, "Positive Write Life=100, Throthling=90"},
    {231, "SSD Life Left", Details::Fixed, "100=Full Life Left, 0=Insufficient Blocks Remaining"},
    {232, "Available Reserved Space", Details::Count, "%u"},
    {235, "SuperCap health", Details::Short, "Latest SuperCap Discharge Time: %u ms"},
    {236, "Temperature 2", Details::Temperature, TEMPERATURES},
    {241, "Lifetime Writes from Host", Details::Count, "Count of 64 GB bytes Written: %u"},
    {242, "Lifetime Reads from Host", Details::Count, "Count of 64 GB bytes Read: %u"},
};

// Linear search returning the first match. An unknown ID, including 0 for an empty slot, returns
// null and shows as "N/A".
const AttributeName* FindAttributeName(uint8_t id)
{
    for (const AttributeName& entry : attributeNames)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The details text of an entry (at most 127 characters).
void FormatDetails(const AttributeName& name, const uint8_t* entry, char* details)
{
    switch (name.details) {
    case Details::Count:
        // Reads bytes 5-8 little-endian. For ID 9, bytes 10 27 00 00 give 10000, printed as "10000
        // Hours".
        snprintf(details, DETAILS_SIZE, name.format, ReadLittleEndian32(entry + 5, 4));
        break;
    case Details::Short:
        snprintf(details, DETAILS_SIZE, name.format, ReadLittleEndian32(entry + 5, 2));
        break;
    case Details::WithErrors:
        // The error count takes bytes 9-11, which reaches into the entry's trailing extra byte.
        snprintf(details, DETAILS_SIZE, name.format, ReadLittleEndian32(entry + 5, 4),
                 ReadLittleEndian32(entry + 9, 3));
        break;
    case Details::Temperature:
        // Three 2-byte values at bytes 5, 7 and 9 fill Current, Max and Min, in that order.
        snprintf(details, DETAILS_SIZE, name.format, ReadLittleEndian32(entry + 5, 2),
                 ReadLittleEndian32(entry + 7, 2), ReadLittleEndian32(entry + 9, 2));
        break;
    case Details::Wide:
        // Seven bytes, 5-11, are read as one 64-bit count.
        snprintf(details, DETAILS_SIZE, name.format,
                 static_cast<unsigned long long>(ReadLittleEndian64(entry + 5, 7)));
        break;
    case Details::Fixed:
        // "%s" keeps the fixed text from being read as a format.
        snprintf(details, DETAILS_SIZE, "%s", name.format);
        break;
    }
}
#pragma GCC diagnostic pop

void AppendTildeRule(TextAppender& text)
{
    AppendRuleLine(text, '~', 112, " \n");
}

void AppendDashRule(TextAppender& text)
{
    AppendRuleLine(text, '-', 113, "    \n");
}

const uint8_t* AttributeEntry(const uint8_t* record, size_t index)
{
    // Entries are 12 bytes each, starting at byte 2, so index 3 starts at byte 38.
    return record + SMART_ATTRIBUTES_OFFSET + index * sizeof(SmartAttribute);
}

void WriteSmartReport(TextAppender& text, const char* devicePath, const uint8_t* record)
{
    // The first 2 bytes of the record hold the SMART revision word.
    const unsigned revision = ReadLittleEndian32(record, 2);
    AppendTildeRule(text);
    text.append("    SMART Attributes Data For Device: %s                                             \n", devicePath);
    AppendTildeRule(text);
    text.append("                  SMART Revision: %12u  (0x%08X)                                     \n", revision,
                revision);
    AppendDashRule(text);
    text.append("  No.    ID   Flags   Max   Current  Data                                             \n");
    AppendDashRule(text);
    for (size_t i = 0; i < SMART_ATTRIBUTE_COUNT; ++i) {
        const uint8_t* e = AttributeEntry(record, i);
        // The "Max" column shows the worst value (byte 4) and "Current" shows byte 3. The data
        // bytes 5-11 print in storage order, lowest byte first.
        text.append(" %2d %6d    0x%04X %4d    %4d    0x %02X %02X %02X %02X %02X %02X %02X   \n", int(i), e[0],
                    ReadLittleEndian32(e + 1, 2), e[4], e[3], e[5], e[6], e[7], e[8], e[9], e[10], e[11]);
    }
    text.append("\n\n");
    AppendDashRule(text);
    text.append(" %-3s %-3s  %-64s  %-4s %-128s \n", "No.", "ID", "Name", "Value", "Details");
    AppendDashRule(text);
    // The second table lists all 30 slots, including empty ones with ID 0.
    for (size_t i = 0; i < SMART_ATTRIBUTE_COUNT; ++i) {
        const uint8_t* e = AttributeEntry(record, i);
        const AttributeName* name = FindAttributeName(e[0]);
        char details[DETAILS_SIZE] = "N/A";
        if (name)
            FormatDetails(*name, e, details);
        // The Value column is the current normalised value, byte 3.
        text.append(" %-3d %-3d  %-64s  %-4d  %-128s \n", int(i), e[0], name ? name->name : "N/A", e[3], details);
        AppendDashRule(text);
    }
    AppendTildeRule(text);
}

}  // namespace

// buffer must hold 512 bytes. It is zeroed and then overwritten with the command's sector whether
// or not the send succeeded, so callers must check the result before trusting the bytes.
uint32_t QZ_SATA::GetSMARTData(uint8_t* buffer)
{
    memset(buffer, 0, ATA_SECTOR_SIZE);
    std::unique_ptr<AtaCommand> command = SmartCommand("ATA CMD: Get SMART Data", SMART_READ_DATA);
    command->sectorCount = 1;
    command->flags = ATA_FLAGS_DATA_IN;
    command->protocol = ATA_PROTOCOL_PIO;
    command->length = ATA_SECTOR_SIZE;
    // The transfer lands in the command's own sector buffer, which is copied out below.
    command->data = command->sector;
    const uint32_t result = Send_ATA_Command(command.get());
    if (result != 0 && DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("GetSMARTData:: ERROR: %s\n", command->errorText);
    memcpy(buffer, command->sector, ATA_SECTOR_SIZE);
    return result;
}

std::unique_ptr<char[]> QZ_SATA::GetSMARTDataText()
{
    uint8_t record[ATA_SECTOR_SIZE];
    // A failed read gives no report at all, not a partial one.
    if (GetSMARTData(record) != 0)
        return nullptr;
    std::unique_ptr<char[]> report(new char[SMART_TEXT_SIZE]);
    TextAppender text(report.get(), SMART_TEXT_SIZE);
    WriteSmartReport(text, devicePath, record);
    return report;
}

namespace {

// SMART ENABLE or DISABLE OPERATIONS: a non-data command.
uint32_t SendSmartSwitch(QZ_SATA& sata, const char* label, uint8_t feature, const char* method,
                         std::string* message)
{
    // Sets no data flags, so the command moves no data.
    std::unique_ptr<AtaCommand> command = SmartCommand(label, feature);
    const uint32_t result = sata.Send_ATA_Command(command.get());
    if (result != 0) {
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("%s:: ERROR: %s\n", method, command->errorText);
        // message is written only on failure and keeps its previous value on success.
        if (message)
            *message = command->errorText;
    }
    return result;
}

}  // namespace

uint32_t QZ_SATA::DisableSMART()
{
    // A null message keeps no error text; the printed line under the debug trace is the only trace
    // of a failure.
    return SendSmartSwitch(*this, "Disable SMART", SMART_DISABLE_OPERATIONS, "DisableSMART", nullptr);
}

uint32_t QZ_SATA::EnableSMART()
{
    return SendSmartSwitch(*this, "Enable SMART", SMART_ENABLE_OPERATIONS, "EnableSMART", nullptr);
}

uint32_t QZ_SATA::EnableSMART(std::string& message)
{
    return SendSmartSwitch(*this, "Enable SMART", SMART_ENABLE_OPERATIONS, "EnableSMART", &message);
}
