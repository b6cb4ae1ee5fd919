// The identify data as a fixed-layout text report, word by word: value lines,
// and sections whose bits are spelled out one per line.
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/TextAppender.h"
#include "drive/DriveRecords.h"
#include "drive/QZ_SATA.h"
#include "drive/ReportRules.h"

namespace {

// The capacity given to TextAppender for the whole identify report.
constexpr size_t IDENTIFY_TEXT_SIZE = 131072;

// How a sub-line shows its bits.
enum class Show {
    YesNo,         // "YES" when set
    NoYes,         // "NO" when set
    Number,        // "%d"
    NumberHex,     // "%d (0x%04X)"
    Wide,          // "%-5d (0x%04X)", as in the value column of a word line
    DeviceType,    // "Not ATA" when set, "ATA" when clear
    DeterminedBy,  // the two-bit text of how the device number was determined
    PassFail,      // "Pass" when set, "Fail" when clear
};

// A labelled bit field of one identify word. Both low and high are inclusive, so Bits("x", 8, 15)
// reads the upper byte.
struct SubLine {
    const char* label;
    uint8_t low;  // lowest bit
    uint8_t high;  // highest bit
    Show show;
};

// A one-bit field, shown as YES when the bit is set unless another Show is given.
constexpr SubLine Bit(const char* label, uint8_t bit, Show show = Show::YesNo)
{
    return {label, bit, bit, show};
}

// A field of one or more bits, shown as a decimal number by default. low must not exceed high,
// because appendSubLine takes high - low + 1 as the width.
constexpr SubLine Bits(const char* label, uint8_t low, uint8_t high, Show show = Show::Number)
{
    return {label, low, high, show};
}

// The item number is what the report prints. The word that an item reads differs by kind, as the
// member comments state.
enum class Kind {
    Word,           // word n - 1 as "%-5d (0x%04X)"
    Long,           // words n + 1 (low) and n + 2 (high) as "%12u (0x%08X)"
    WordLong,       // word n - 1 in the layout of a 32-bit line
    Section,        // a header decoding word n + 1 in its sub-lines
    HexSection,     // a header followed by hex block lines
    SerialNumber,
    FirmwareRevision,
    ModelNumber,
    UserSectors,    // words 98 to 101
    WwnExtension,   // words 110 to 113
    MediaSerial,    // bytes 352 to 411
};

// One report entry. subLines is used only by Section, and firstHexWord and hexLines only by
// HexSection; the other kinds leave them empty.
struct Item {
    Kind kind;
    int number;
    const char* label;
    std::span<const SubLine> subLines = {};
    // The first word that a HexSection lists; other kinds leave it at zero.
    int firstHexWord = 0;
    std::span<const uint8_t> hexLines = {};  // values on each hex block line
};

constexpr Item WordLine(int number, const char* label)
{
    return {Kind::Word, number, label};
}

constexpr Item LongLine(int number, const char* label)
{
    return {Kind::Long, number, label};
}

constexpr Item WordInLongLayout(int number, const char* label)
{
    return {Kind::WordLong, number, label};
}

constexpr Item Section(int number, const char* label, std::span<const SubLine> subLines = {})
{
    return {Kind::Section, number, label, subLines};
}

constexpr Item HexSection(int number, const char* label, int firstWord, std::span<const uint8_t> lines)
{
    return {Kind::HexSection, number, label, {}, firstWord, lines};
}

// Used for the kinds whose whole line layout is written out in appendItem.
constexpr Item Special(Kind kind, int number, const char* label)
{
    return {kind, number, label};
}

// These sub-lines decode word 0 under the report head. They are printed in array order, not bit
// order: bits 6–7, 0, 2, 1, 8–14, 3–5, then 15.
const SubLine generalConfiguration[] = {
    Bits("Reserved0", 6, 7),  Bits("Reserved1", 0, 0), Bit("Response Incomplete", 2),
    Bits("Reserved2", 1, 1),  Bits("Obsolete1", 8, 14), Bits("Reserved3", 3, 5),
    Bit("Device Type", 15, Show::DeviceType),
};

const SubLine readWriteMultiple[] = {Bits("Max Sectors Per Data Request", 0, 7), Bits("Reserved", 8, 15)};

const SubLine trustedComputing[] = {
    Bit("TC Supported", 0), Bits("Reserved", 1, 13), Bits("Set Flag", 14, 14), Bits("Clear Flag", 15, 15)};

// Bit 13 uses NoYes, so a set bit prints NO.
const SubLine capabilities1[] = {
    Bits("Reserved", 0, 7),
    Bit("DMA Supported", 8),
    Bit("LBA Supported", 9),
    Bit("IO Ready Disable", 10),
    Bit("IO Ready Supported", 11),
    Bits("Identify Packet Device Reserved1", 12, 12),
    Bit("Standby Timers Managed By Device", 13, Show::NoYes),
    Bits("Identify Packet Device Reserved2", 14, 15),
};

const SubLine validityFlags[] = {
    Bits("Obsolete", 0, 0),   Bit("Words 64 Through 70 Are Valid", 1), Bit("Word At 88 Is Valid", 2),
    Bits("Reserved", 3, 7),   Bits("Free Fall CTL Sense", 8, 15),
};

const SubLine hardwareResetResults[] = {
    Bits("Current No. Sectors Per DRQ", 0, 7), Bit("Multiple Sector Setting Is Valid", 8), Bits("Reserved", 9, 9)};

const SubLine dmaInformation[] = {
    Bit("Multiword DMA Mode 0 Supported", 0), Bit("Multiword DMA Mode 1 Supported", 1),
    Bit("Multiword DMA Mode 2 Supported", 2), Bits("Reserved", 3, 7),
    Bit("Multiword DMA Mode 0 Selected", 8),  Bit("Multiword DMA Mode 1 Selected", 9),
    Bit("Multiword DMA Mode 2 Selected", 10), Bits("Reserved", 11, 15),
};

// Only the low byte is shown, in decimal and hex; for example, 0x0003 prints "3 (0x0003)".
const SubLine pio[] = {Bits("PIO Modes Supported", 0, 7, Show::NumberHex), Bits("Reserved", 8, 15)};

// A five-bit field, so the depth shown runs from 0 to 31.
const SubLine commandQueue[] = {Bits("Depth Supported", 0, 4, Show::NumberHex), Bits("Reserved", 5, 15)};

// There are no entries for bits 11 to 14, so those bits never reach the report.
const SubLine sataCapabilities[] = {
    Bit("Clear", 0),
    Bit("Generation 1 (1.5 Gbs) Support", 1),
    Bit("Generation 2 (3.0 Gbs) Support", 2),
    Bits("SATA Gen Reserved", 3, 7),
    Bit("Native Command Queuing Supported", 8),
    Bit("Host Initiated Power Mgmt Supported", 9),
    Bit("Supports Phy Event Counters", 10),
    Bits("Reserved", 15, 15),
};

// Shared by two sections in reportItems, which decode different words with the same layout.
const SubLine sataFeatures[] = {
    Bit("Clear", 0),
    Bit("Non-Zero Offsets in DMA Setup FIS", 1),
    Bit("DMA Setup Auto-Activate Optimization", 2),
    Bit("Device Initiate Power Management", 3),
    Bit("In-order Data Delivery", 4),
    Bits("Reserved1", 5, 5),
    Bit("Software Settings Preservation", 6),
    Bits("Reserved2", 7, 15),
};

const SubLine majorVersion[] = {
    Bits("Reserved1", 0, 0),   Bits("Obsolete", 1, 3),    Bit("ATA-4 Supported", 4),
    Bit("ATA-5 Supported", 5), Bit("ATA-6 Supported", 6), Bit("ATA-7 Supported", 7),
    Bit("ATA-8 Supported", 8), Bits("Reserved2", 9, 15),
};

// Covers bits 0 to 15 in bit order, so every bit of the word gets a line.
const SubLine featureSupport1[] = {
    Bit("SMART Feature Set", 0),   Bit("Security Mode", 1),         Bits("Obsolete1", 2, 2),
    Bit("Mandatory Power Management", 3), Bit("Packet Feature Set", 4), Bit("Write Cache", 5),
    Bit("Look-Ahead", 6),          Bit("Release Interrupt", 7),     Bit("Service Interrupt", 8),
    Bit("Device Reset Command", 9), Bit("Host Protected Area", 10), Bits("Obsolete2", 11, 11),
    Bit("Wite Buffer command", 12), Bit("Read Buffer command", 13), Bit("NOP Command", 14),
    Bits("Obsolete3", 15, 15),
};

const SubLine featureSupport2[] = {
    Bit("Download MicroCode Command", 0),
    Bit("Read/Write DMA Queued", 1),
    Bit("CFA Feature Set", 2),
    Bit("Advanced Power Management", 3),
    Bits("Obsolete", 4, 4),
    Bit("Power-Up In Standby", 5),
    Bit("Set Feature To Spin-Up After Power-Up", 6),
    Bits("Reserved", 7, 7),
    Bit("Set Max Security Extension", 8),
    Bit("Automatic Acoustic Management", 9),
    Bit("48-bit Address", 10),
    Bit("Device Configuration Overlay", 11),
    Bit("Manual Flush Cache", 12),
    Bit("Flush Cache Ext", 13),
    Bit("Read/Write DMA Queued ", 14),
    Bit("Download MicroCode", 15),
};

const SubLine featureSupport3[] = {
    Bit("SMART Error Logging", 0),
    Bit("SMART Self-Test", 1),
    Bit("Media Serial No.", 2),
    Bit("Media Card Passthrough Command", 3),
    Bit("Streaming", 4),
    Bit("General Purpose Logging", 5),
    Bit("Write DMA FUA Ext and Write Multi FUA Ext", 6),
    Bit("Write DMA Queued FUA Ext", 7),
    Bit("64-Bit World Wide Name", 8),
    Bits("Obsolete", 9, 10),
    Bits("Reserved", 11, 12),
    Bit("Idle Immediate With Unload", 13),
    Bit("Set", 14),
    Bit("Clear", 15),
};

const SubLine featureSupport4[] = {
    Bit("SMART Enaled", 0),
    Bit("Security Mode Enaled", 1),
    Bits("Obsolete1", 2, 2),
    Bit("Mandatory Power Management Enaled", 3),
    Bit("Packet Support", 4),
    Bit("Write Cache Enaled", 5),
    Bit("Read Look-Ahead Enabled", 6),
    Bit("Release Interrupt Enabled", 7),
    Bit("Service Interrupt Enabled", 8),
    Bit("Device Reset Support", 9),
    Bit("Host Protected Area Enabled", 10),
    Bits("Obsolete2", 11, 11),
    Bit("Write Buffer Support", 12),
    Bit("Read Buffer Support", 13),
    Bit("NOP Support", 14),
    Bits("Obsolete3", 15, 15),
};

const SubLine featureSupport5[] = {
    Bit("Download MicroCode", 0),
    Bit("Queued DMA", 1),
    Bit("CFA Feature Set", 2),
    Bit("Advance Power Management", 3),
    Bits("Obsolete", 4, 4),
    Bit("Power-Up In Standby", 5),
    Bit("SubCommand To Spinup On Power-up", 6),
    Bits("Reserved1", 7, 7),
    Bit("Set Max Security Password", 8),
    Bit("Automatic Acoustic Management Enabled", 9),
    Bit("48-Bit Addressing Support", 10),
    Bit("DCO Feature Set", 11),
    Bit("Flush Cache", 12),
    Bit("Flush Cache Ext", 13),
    Bits("Reserved2", 14, 14),
    Bit("Words 119-120 Are Valid", 15),
};

const SubLine featureSupport6[] = {
    Bit("SMART Error Log", 0),
    Bit("SMART Self Test", 1),
    Bit("Media Serial Number Valid", 2),
    Bit("Media Card Passthrough Command", 3),
    Bits("Obsolete1", 4, 4),
    Bit("General Purpose Logging", 5),
    Bit("DMA Multi FUA Ext", 6),
    Bit("DMA Queued FUA Ext", 7),
    Bit("64-Bit World wide Name", 8),
    Bits("Obsolete2", 9, 10),
    Bits("Reserved", 11, 12),
    Bit("Idle Immediate With Unload", 13),
    Bit("Set", 14),
    Bit("Clear", 15),
};

// Supported modes sit in the low byte and enabled modes in the high byte, each mode 8 bits above
// its supported bit.
const SubLine ultraDma[] = {
    Bit("UDMA0 Supported", 0), Bit("UDMA1 Supported", 1), Bit("UDMA2 Supported", 2),  Bit("UDMA3 Supported", 3),
    Bit("UDMA4 Supported", 4), Bit("UDMA5 Supported", 5), Bit("UDMA6 Supported", 6),  Bits("Reserved1", 7, 7),
    Bit("UDMA0 Enabled", 8),   Bit("UDMA1 Enabled", 9),   Bit("UDMA2 Enabled", 10),   Bit("UDMA3 Enabled", 11),
    Bit("UDMA4 Enabled", 12),  Bit("UDMA5 Enabled", 13),  Bit("UDMA6 Enabled", 14),   Bits("Reserved2", 15, 15),
};

// The two DeterminedBy fields are two bits wide and pick one of the four texts in appendSubLine.
// Bit 3 prints Pass when it is set.
const SubLine hardwareResetResult[] = {
    Bits("Set1", 0, 0),
    Bits("Device0 No. Determined By", 1, 2, Show::DeterminedBy),
    Bit("Device0 Diagnostics Result", 3, Show::PassFail),
    Bits("Device0 PDiag Status", 4, 4),
    Bits("Device0 DASP Status", 5, 5),
    Bits("Device0 Respond to Device1 Select", 6, 6),
    Bits("Reserved1", 7, 7),
    Bits("Set2", 8, 8),
    Bits("Device1 No. Determined By", 9, 10, Show::DeterminedBy),
    Bits("Device1 PDiag Status", 11, 11),
    Bits("Reserved2", 12, 12),
    Bits("Hardware Reset Result", 13, 13),
    Bits("Set3", 14, 14),
    Bits("Device Detected CBLID Above ViHB", 15, 15),
};

// The upper byte is printed before the lower byte.
const SubLine acousticManagement[] = {
    Bits("Vendor Recomended Value", 8, 15, Show::NumberHex), Bits("Current Value", 0, 7, Show::NumberHex)};

// Show::Wide lines these values up with the value column of the word lines.
const SubLine wwn1[] = {
    Bits("IeeeOUI-UniqueID Bits 23-12", 0, 11, Show::Wide), Bits("NAA Bits 0-3", 12, 15, Show::Wide)};

const SubLine wwn2[] = {
    Bits("Unique ID Bits 32-35", 0, 3, Show::Wide), Bits("IeeeOUI-UniqueID Bits 0-11", 4, 15, Show::Wide)};

const SubLine featureSupport7[] = {
    Bits("Reserved1", 0, 0),
    Bit("Write-Read-Verify", 1),
    Bit("Write Uncorrectable Ext", 2),
    Bit("Read and Write Log DMA Ext", 3),
    Bit("Download Microcode Mode 3", 4),
    Bit("Free Fall Control", 5),
    Bits("Reserved2", 6, 13),
    Bit("Set", 14),
    Bit("Clear", 15),
};

const SubLine featureSupport8[] = {
    Bits("Reserved1", 0, 0),
    Bit("Write-Read-Verify Enabled", 1),
    Bit("Write Uncorrectable Ext Enabled", 2),
    Bit("Read and Write Log DMA Ext Enabled", 3),
    Bit("Download Microcode Mode 3 Enabled", 4),
    Bit("Free Fall Control Enabled", 5),
    Bits("Reserved2", 6, 13),
    Bit("Set", 14),
    Bit("Clear", 15),
};

const SubLine security[] = {
    Bit("Supported", 0),     Bit("Enabled", 1),
    Bit("Locked", 2),        Bit("Frozen", 3),
    Bit("Count Expired", 4), Bit("Enhanced Security Erase Supported", 5),
    Bits("Reserved1", 6, 7), Bit("Level", 8),
    Bits("Reserved2", 9, 15),
};

// Bits 0 to 11 are shown as a number from 0 to 4095.
const SubLine cfaPowerMode[] = {
    Bits("Max Current in mA", 0, 11, Show::NumberHex), Bit("Power Mode1 Disabled", 12),
    Bit("Power Mode1 Required", 13), Bits("Reserved", 14, 14), Bit("Power Mode Word 160 Supported", 15),
};

const SubLine smartCommandTransport[] = {
    Bit("Supported", 0),      Bit("Long Sector Access", 1), Bit("Write Same", 2),
    Bit("Error Recovery Control", 3), Bit("Features Control", 4), Bit("Data Tables", 5),
    Bits("Reserved", 6, 11),  Bits("Vendor Specific", 12, 15),
};

// Bits 0 to 13, so the offset shown runs from 0 to 16383.
const SubLine alignment[] = {
    Bits("Logical Sector Offset in First Physical Sector", 0, 13), Bit("Set", 14), Bit("Clear", 15)};

// Both versions are four-bit numbers from 0 to 15.
const SubLine nvCacheCapabilities[] = {
    Bit("Power Mode Support", 0),        Bit("Power Mode Enabled", 1),     Bits("Reserved1", 2, 3),
    Bit("Feature Set Enabled", 4),       Bits("Reserved2", 5, 7),          Bits("Power Mode Version", 8, 11),
    Bits("Feature Set Version", 12, 15),
};

const SubLine nvCacheOptions[] = {Bits("Spinup Time Seconds", 0, 7), Bits("Reserved", 8, 15)};

const SubLine writeReadVerify[] = {Bits("Current Mode", 0, 7), Bits("Reserved", 8, 15)};

// The low byte is the signature and the high byte the checksum, both shown as plain decimals.
const SubLine integrityWord[] = {Bits("Signature", 0, 7), Bits("Checksum", 8, 15)};

// Values on each hex block line of the sections that list raw words.
const uint8_t vendorSpecificLines[] = {4, 4, 4, 4, 4, 4, 4, 4};
// 4 + 4 + 4 + 3 = 15 words, so the CFA section lists words 161 to 175.
const uint8_t cfaReservedLines[] = {4, 4, 4, 3};
// 4 + 4 + 2 = 10 words, listing words 224 to 233.
const uint8_t ceAtaReservedLines[] = {4, 4, 2};
// 4 × 4 + 3 = 19 words, listing words 236 to 254.
const uint8_t reserved9Lines[] = {4, 4, 4, 4, 3};

// The report after its head, in order.
const Item reportItems[] = {
    WordLine(1, "Obsolete #1"),
    WordLine(2, "Specific Configuration"),
    WordLine(3, "Obsolete #2"),
    WordLine(4, "Reserved #1"),
    WordLine(5, "Obsolete #3"),
    WordLine(6, "Reserved_CompactFlash1"),
    WordLine(7, "Reserved_CompactFlash2"),
    WordLine(8, "Reserved #2"),
    Special(Kind::SerialNumber, 9, "Serial No."),
    LongLine(19, "Reserved #3"),
    WordLine(21, "Obsolete #4"),
    Special(Kind::FirmwareRevision, 22, "Firmware Revision"),
    Special(Kind::ModelNumber, 26, "Model No."),
    Section(46, "Read/Write Multiple Command", readWriteMultiple),
    Section(47, "Trusted Computing Features", trustedComputing),
    Section(48, "Capabilities/Features #1", capabilities1),
    Section(49, "Capabilities/Features #2"),
    WordLine(50, "Obsolete #5"),
    WordLine(51, "Obsolete #6"),
    Section(52, "Validity Flags", validityFlags),
    LongLine(53, "Obsolete #7"),
    LongLine(55, "Obsolete #8"),
    WordLine(57, "Obsolete #9"),
    Section(58, "Hardware Reset Results", hardwareResetResults),
    LongLine(59, "Total No. User Logical Sectors"),
    WordLine(61, "Obsolete #10"),
    Section(62, "DMA Information", dmaInformation),
    Section(63, "PIO", pio),
    WordInLongLayout(64, "Minimum MW DMA"),
    WordInLongLayout(65, "Recomended MW DMA Time"),
    WordInLongLayout(66, "Min PIO Time without Flow CTL"),
    WordInLongLayout(67, "Min PIO Time with IORDY Flow CTL"),
    WordLine(68, "Reserved #4"),
    WordLine(69, "Reserved #5"),
    WordLine(70, "Reserved Identify Packet Device #1"),
    WordLine(71, "Reserved Identify Packet Device #2"),
    WordLine(72, "Reserved Identify Packet Device #3"),
    WordLine(73, "Reserved Identify Packet Device #4"),
    Section(74, "Command Queue", commandQueue),
    Section(75, "Serial ATA Capabilities", sataCapabilities),
    WordLine(76, " Reserved SATA Capabilities"),
    Section(77, "Serial ATA Supported Features", sataFeatures),
    Section(78, "Serial ATA Enabled Features", sataFeatures),
    Section(79, "Major Version No.", majorVersion),
    WordLine(80, "Minor Version No."),
    Section(81, "Command/Feature Support #1", featureSupport1),
    Section(82, "Command/Feature Support #2", featureSupport2),
    Section(83, "Command/Feature Support #3", featureSupport3),
    Section(84, "Command/Feature Support #4", featureSupport4),
    Section(85, "Command/Feature Support #5", featureSupport5),
    Section(86, "Command/Feature Support #6", featureSupport6),
    Section(87, "Ultra DMA Support", ultraDma),
    WordLine(88, "Time For Normal Security Erase"),
    WordLine(89, "Time For Enhanced Security Erase"),
    WordLine(90, "Advanced Power Management Current Value"),
    WordLine(91, "Master Password Identifier"),
    Section(92, "Hardware Reset Result", hardwareResetResult),
    Section(93, "Automtic Acoustic Management", acousticManagement),
    WordLine(94, "Stream Min Request Size"),
    WordLine(95, "Stream Transfer Time DMA"),
    WordLine(96, "Stream Access Latency PIO"),
    LongLine(97, "Streaming Performance Granularity"),
    Special(Kind::UserSectors, 99, "Total User Addressable Logical Sectors"),
    WordLine(103, "Stream Transfer Time PIO"),
    WordLine(104, "Reserved #6"),
    Section(105, "Sector Size"),
    WordLine(106, "ISO-7779 Inter-seek Delay (microseconds)"),
    Section(107, "WWN1", wwn1),
    Section(108, "WWN2", wwn2),
    WordLine(109, "Unique ID Bits 16-31"),
    WordLine(110, "Unique ID Bits 0-15"),
    Special(Kind::WwnExtension, 111, "WWN Extension"),
    WordLine(115, "INCITS TR-37-2004"),
    WordLine(116, "Logical Sector Size Low"),
    WordLine(117, "Logical Sector Size High"),
    Section(118, "Command/Feature Support #7", featureSupport7),
    Section(119, "Command/Feature Support #8", featureSupport8),
    WordLine(120, "Reserved Expanded Feature Support #1"),
    WordLine(121, "Reserved Expanded Feature Support #2"),
    WordLine(122, "Reserved Expanded Feature Support #3"),
    WordLine(123, "Reserved Expanded Feature Support #4"),
    WordLine(124, "Reserved Expanded Feature Support #5"),
    WordLine(125, "Reserved Expanded Feature Support #6"),
    WordLine(126, "Obsolete #11"),
    Section(127, "Security", security),
    // Words 130 to 160, then 161 to fill the last line.
    HexSection(128, "Vendor Specific", 130, vendorSpecificLines),
    Section(159, "CFA Power Mode", cfaPowerMode),
    HexSection(160, "CFA Reserved", 161, cfaReservedLines),
    Special(Kind::MediaSerial, 175, "Currnt Media Serial Number"),
    Section(205, "SMART Command Transport", smartCommandTransport),
    WordLine(206, "CE-ATA Reserved #1"),
    WordLine(207, "CE-ATA Reserved #2"),
    Section(208, "Alignment", alignment),
    LongLine(209, "Write Verify Sector Count Mode 3"),
    LongLine(211, "Write Verify Sector Count Mode 2"),
    Section(213, "NV Cache Capabilities", nvCacheCapabilities),
    WordLine(214, "NV Cache Size Low"),
    WordLine(215, "NV Cache Size High"),
    WordLine(216, "Nominal Media Rotation Rate"),
    WordLine(217, "Reserved #7"),
    Section(218, "NV Cache Options", nvCacheOptions),
    Section(219, "Write-Read-Verify", writeReadVerify),
    WordLine(220, "Reserved #8"),
    WordLine(221, "Transport Major Version No"),
    WordLine(222, "Transport Minor Version No"),
    HexSection(223, "CE-ATA Reserved", 224, ceAtaReservedLines),
    WordLine(233, "Min 512 Block Per Microcode Download"),
    WordLine(234, "Max 512 Block Per Microcode Download"),
    HexSection(235, "Reserved #9", 236, reserved9Lines),
    Section(254, "Integrity Word", integrityWord),
};

// Column of the value on a word line and on a 32-bit line, and the width of a
// header line; the label starts after "  %3d - ".
constexpr int LABEL_START = 8;
// A word line pads its label to 54 - 8 = 46 characters, so the value starts at column 54.
constexpr int WORD_VALUE_COLUMN = 54;
// A 32-bit line pads its label to 37 characters, so its value field starts at column 45.
constexpr int LONG_VALUE_COLUMN = 45;
// A section header pads its label to 65 characters and then ends the line.
constexpr int LINE_WIDTH = 73;

// Writes one report into a TextAppender that it does not own. Numeric lines read the raw record,
// while text fields read a printable copy made once in the constructor. The record must stay valid
// and hold at least 512 bytes until write returns.
class IdentifyReport {
public:
    IdentifyReport(TextAppender& text, const uint8_t* record) : text_(text), record_(record)
    {
        // The string fields are read from this byte-swapped copy, since ATA identify strings hold
        // two characters per word, high byte first.
        SwapWordBytes(record, 256, swapped_);
        // printableText copies only from printable_, so every text field comes from the swapped
        // bytes.
        CopyPrintableBytes(swapped_, 256, printable_);
    }

    // The order is fixed: the head, the sub-lines of word 0, every item in reportItems in array
    // order, then a closing tilde rule.
    void write(const char* devicePath)
    {
        AppendTildeRule();
        text_.append("    General Configuration For Device: %s                                             \n",
                     devicePath);
        AppendTildeRule();
        for (const SubLine& line : generalConfiguration)
            appendSubLine(line, word(0));
        for (const Item& item : reportItems)
            appendItem(item);
        AppendTildeRule();
    }

private:
    unsigned word(int index) const
    {
        // Reads the little-endian pair at byte 2 × index of the unswapped record; word(47) reads
        // bytes 94 and 95. There is no range check, so index must stay below 256.
        return LittleEndian16At(record_, 2 * static_cast<size_t>(index));
    }

    void AppendTildeRule() { AppendRuleLine(text_, '~', 103, " \n"); }
    void appendDashRule() { AppendRuleLine(text_, '-', 70, "  \n"); }

    // "  %3d - label:" padded to column, after a '-' rule.
    void appendNumberedLabel(const Item& item, int column)
    {
        // 80 bytes fit every label with its colon; snprintf would cut a longer label.
        char label[80];
        snprintf(label, sizeof label, "%s:", item.label);
        appendDashRule();
        // "  %3d - " is LABEL_START characters wide, and %-*s pads the label to column - 8.
        // Together they put the value at the given column.
        text_.append("  %3d - %-*s", item.number, column - LABEL_START, label);
    }

    // Printable text of the swapped record, length bytes from offset.
    const char* printableText(size_t offset, size_t length, char* buffer) const
    {
        // buffer must hold length + 1 bytes. The offsets come from the identify layout constants
        // or the fixed media serial range.
        memcpy(buffer, printable_ + offset, length);
        buffer[length] = '\0';
        return buffer;
    }

    void appendItem(const Item& item)
    {
        // This holds one string field for printableText, which needs its length plus a terminator.
        char buffer[64];
        switch (item.kind) {
        case Kind::Word: {
            // A word line n reads word n - 1; for example, WordLine(50, ...) prints word 49.
            const unsigned value = word(item.number - 1);
            appendNumberedLabel(item, WORD_VALUE_COLUMN);
            text_.append("%-5d (0x%04X)      \n", value, value);
            break;
        }
        case Kind::Long: {
            // Joins two words into 32 bits, with word n + 2 as the high half. LongLine(59, ...)
            // prints (word 61 << 16) | word 60.
            const unsigned value = word(item.number + 1) | (word(item.number + 2) << 16);
            appendNumberedLabel(item, LONG_VALUE_COLUMN);
            text_.append("%12u (0x%08X)               \n", value, value);
            break;
        }
        case Kind::WordLong: {
            // This has the 32-bit layout but reads a single word, so the high half of the value is
            // always zero.
            const unsigned value = word(item.number - 1);
            appendNumberedLabel(item, LONG_VALUE_COLUMN);
            text_.append("%12u (0x%08X)               \n", value, value);
            break;
        }
        case Kind::Section:
            appendSectionHeader(item);
            // A Section with no sub-lines, such as 49 or 105, prints only its header. Sub-lines
            // decode word n + 1, so Section(46, ...) takes word 47.
            for (const SubLine& line : item.subLines)
                appendSubLine(line, word(item.number + 1));
            break;
        case Kind::HexSection:
            appendSectionHeader(item);
            appendHexBlock(item.firstHexWord, item.hexLines);
            break;
        case Kind::SerialNumber:
            appendDashRule();
            // The serial is right-aligned in 22 characters and the model in 42, while the firmware
            // revision is left-aligned in 20.
            text_.append("  %3d - Serial No.:        %22s                                          \n", item.number,
                         printableText(IDENTIFY_SERIAL_OFFSET, IDENTIFY_SERIAL_LENGTH, buffer));
            break;
        case Kind::FirmwareRevision:
            appendDashRule();
            text_.append("  %3d - Firmware Revision:                            %-20s              \n", item.number,
                         printableText(IDENTIFY_FIRMWARE_OFFSET, IDENTIFY_FIRMWARE_LENGTH, buffer));
            break;
        case Kind::ModelNumber:
            appendDashRule();
            text_.append("  %3d - Model No.:         %42s                                          \n", item.number,
                         printableText(IDENTIFY_MODEL_OFFSET, IDENTIFY_MODEL_LENGTH, buffer));
            break;
        case Kind::UserSectors:
            appendDashRule();
            // Words 98 to 101 are printed as four hex groups, word 98 first.
            text_.append("  %3d - Total User Addressable Logical Sectors:  0x%04X %04X %04X %04X   \n", item.number,
                         word(98), word(99), word(100), word(101));
            break;
        case Kind::WwnExtension:
            appendDashRule();
            text_.append("  %3d - WWN Extension:                           0x%04X %04X %04X %04X   \n", item.number,
                         word(110), word(111), word(112), word(113));
            break;
        case Kind::MediaSerial:
            appendSectionHeader(item);
            appendMediaSerial();
            break;
        }
    }

    void appendSectionHeader(const Item& item)
    {
        appendNumberedLabel(item, LINE_WIDTH);
        text_.append("\n");
        appendDashRule();
    }

    void appendSubLine(const SubLine& line, unsigned value)
    {
        // The width comes from the inclusive low and high bits. Bits 9 to 10 give width 2 and mask
        // 3, so word 0x0400 yields 2. The width is at most 16, so the shift stays in range.
        const unsigned width = line.high - line.low + 1u;
        const unsigned bits = (value >> line.low) & ((1u << width) - 1u);
        static const char* const determinedBy[] = {"Reserved", "A Jumper Was Used", "The Cable Select Signal Was Used",
                                                   "An unknown Method was used"};
        switch (line.show) {
        case Show::YesNo: appendTextSubLine(line.label, bits ? "YES" : "NO"); break;
        case Show::NoYes: appendTextSubLine(line.label, bits ? "NO" : "YES"); break;
        case Show::DeviceType: appendTextSubLine(line.label, bits ? "Not ATA" : "ATA"); break;
        case Show::PassFail: appendTextSubLine(line.label, bits ? "Pass" : "Fail"); break;
        // bits & 3 keeps the index inside the four texts. A value of 2 prints "The Cable Select
        // Signal Was Used".
        case Show::DeterminedBy: appendTextSubLine(line.label, determinedBy[bits & 3]); break;
        // Labels are right-aligned in 52 characters, so all the colons line up.
        case Show::Number: text_.append("%52s: %d                 \n", line.label, bits); break;
        case Show::NumberHex: text_.append("%52s: %d (0x%04X)        \n", line.label, bits, bits); break;
        case Show::Wide: text_.append("%52s: %-5d (0x%04X)      \n", line.label, bits, bits); break;
        }
    }

    void appendTextSubLine(const char* label, const char* value)
    {
        text_.append("%52s: %s                 \n", label, value);
    }

    // Lines of raw words from firstWord on, as many on each line as it holds.
    void appendHexBlock(int firstWord, std::span<const uint8_t> lines)
    {
        // next carries on across lines, so each line starts where the previous one stopped and the
        // line counts fix the last word listed.
        int next = firstWord;
        for (uint8_t count : lines) {
            text_.append("            ");
            for (uint8_t i = 0; i < count; ++i)
                text_.append(i ? "        0x%04X" : "0x%04X", word(next++));
            // A line of four values ends in 13 blanks; each missing value adds 14.
            text_.appendRepeated(' ', 13 + 14 * (4 - count));
            text_.append("\n");
        }
    }

    // The media serial number bytes as they are in the record, then as text.
    void appendMediaSerial()
    {
        // Bytes 352 to 411, 60 in all, are shown raw from the unswapped record: seven lines of
        // eight bytes, then a line of four.
        const uint8_t* b = record_ + 352;
        for (int line = 0; line < 7; ++line, b += 8)
            text_.append("           0x%02X  0x%02X  0x%02X  0x%02X  0x%02X  0x%02X  0x%02X  0x%02X\n", b[0], b[1],
                         b[2], b[3], b[4], b[5], b[6], b[7]);
        // After the seven lines, b points at byte 408, so this line shows bytes 408 to 411.
        text_.append("           0x%02X  0x%02X  0x%02X  0x%02X                                \n", b[0], b[1], b[2],
                     b[3]);
        text_.appendRepeated(' ', LINE_WIDTH);
        text_.append("\n");
        // 61 bytes: the 60 characters of the field plus the terminator.
        char serial[61];
        text_.append("   \"%s\"                                                                \n",
                     printableText(352, 60, serial));
    }

    // A reference, so the caller's appender must outlive the report object.
    TextAppender& text_;
    // Points to the caller's record without copying it; word reads from it directly.
    const uint8_t* record_;
    // The byte-swapped copy, used only to build printable_.
    uint8_t swapped_[ATA_SECTOR_SIZE];
    uint8_t printable_[ATA_SECTOR_SIZE];
};

}  // namespace

// Returns null when Identify fails; otherwise the caller owns the returned report buffer.
std::unique_ptr<char[]> QZ_SATA::GetIdentifyText()
{
    // Zeroed, so any bytes that Identify leaves unwritten read as zero.
    uint8_t record[ATA_SECTOR_SIZE] = {};
    if (Identify(record) != 0)
        return nullptr;
    std::unique_ptr<char[]> report(new char[IDENTIFY_TEXT_SIZE]);
    TextAppender text(report.get(), IDENTIFY_TEXT_SIZE);
    // The temporary report object lasts only for this statement, and the record and text outlive
    // it.
    IdentifyReport(text, record).write(devicePath);
    return report;
}
