/*
 * Checks the panic log code in two layers. The first builds the 1024-byte directory a drive
 * returns: sixteen 36-byte little-endian entries followed by 448 filler bytes. It compares
 * ParsePanicLogDirectory and AppendPanicLogDirectoryReport against a report assembled here column
 * by column. The second runs QZ_SATA's directory read, slot read and slot erase against a
 * simulated drive and checks the key, status and data-in steps in its journal. It also checks
 * padding to whole physical pages, the 16-sector read chunks, the page size kept process-wide in
 * NumSectorsPerPhysicalPage, and which failures leave the caller holding a buffer.
 */
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "VendorCommandTestSupport.h"
#include "drive/PanicLog.h"
#include "drive/QZ_SATA.h"
#include "LittleEndian.h"

using testing::HasSubstr;

namespace {

std::string Blanks(size_t n)
{
    return std::string(n, ' ');
}

// The line that frames the report title and closes the report: a blank, 103 tildes, then a blank.
const std::string kFrame = " " + std::string(103, '~') + " \n";
// The rule drawn above the entry heading and again after its values.
const std::string kDashes = " " + std::string(80, '-') + "    \n";

// One directory entry as the drive sends it.
struct EntrySpec {
    std::array<uint8_t, 8> prefix{};
    // Entry offsets: the prefix takes bytes 0-7, these six fields sit at 8, 12, 16, 20, 24 and 28,
    // and the two flags at 32 and 34, making 36 bytes per entry.
    uint32_t transaction = 0, sync = 0, unlockLevel = 0, size = 0, dataSize = 0, ePage = 0;
    uint16_t logValid = 0, crcValid = 0;
};

std::vector<uint8_t> DirectoryBytes(const std::map<int, EntrySpec>& entries)
{
    // Slots 0 to 15 fill 16 × 36 = 576 bytes. The remaining 448 bytes are set to 0xEE, so a parser
    // that strayed into them would show it in the report or the parsed fields.
    std::vector<uint8_t> bytes(1024, 0);
    for (size_t i = 576; i < bytes.size(); ++i)
        bytes[i] = 0xEE;  // never interpreted
    for (const auto& [slot, e] : entries) {
        // Slot 15, for example, starts at byte 540 and ends at 575, just before the filler.
        const size_t at = static_cast<size_t>(slot) * 36;
        std::copy(e.prefix.begin(), e.prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        Put32(bytes, at + 8, e.transaction);
        Put32(bytes, at + 12, e.sync);
        Put32(bytes, at + 16, e.unlockLevel);
        Put32(bytes, at + 20, e.size);
        Put32(bytes, at + 24, e.dataSize);
        Put32(bytes, at + 28, e.ePage);
        Put16(bytes, at + 32, e.logValid);
        Put16(bytes, at + 34, e.crcValid);
    }
    return bytes;
}

// Unless the simulated slot sets a data size, the entry reports the length of its log.
EntrySpec FromSlot(const sim::PanicLogSlot& s)
{
    return EntrySpec{s.headerPrefix, s.transactionNumber,   s.syncCode,     s.unlockLevel, s.size,
                     s.dataSize.value_or(static_cast<uint32_t>(s.log.size())), s.ePageAddress, s.logIsValid,
                     s.crcIsValid};
}

// The report as the listing is laid out: every value line with its colon in
// column 31 and 41 blanks after the value.
std::string Head(const std::string& path, unsigned entries)
{
    // The device path line and the count line, padded with trailing blanks to the listing's fixed
    // width.
    return kFrame + "    Panic Directory Listing For Device: " + path + Blanks(63) + "\n" + kFrame +
           "                         Number of Entries: " + std::to_string(entries) + Blanks(59) + "\n";
}

std::string Value(const std::string& label, const std::string& value)
{
    // The label is right-aligned in 30 columns, so the colon lands in column 31. For Sync Code, 21
    // blanks precede the nine characters.
    return Blanks(30 - label.size()) + label + ": " + value + Blanks(41) + "\n";
}

std::string Block(int slot, const EntrySpec& e)
{
    // The prefix prints as 0x followed by eight two-digit upper-case hex bytes separated by single
    // blanks, for example 0x01 02 03 04 05 06 07 08.
    std::string prefix = "0x";
    for (size_t i = 0; i < 8; ++i)
        prefix += (i ? " " : "") + Formatted("%02X", e.prefix[i]);
    return kDashes + "  Entry Information for Index: " + std::to_string(slot) + Blanks(52) + "\n" + " " +
           std::string(38, '-') + Blanks(46) + "\n" + "                 Header Prefix: " + prefix + "  \n" +
           Value("Transaction Number", std::to_string(e.transaction)) + Value("Sync Code", std::to_string(e.sync)) +
           Value("Unlock Level", std::to_string(e.unlockLevel)) + Value("Size", std::to_string(e.size)) +
           Value("Data Size", std::to_string(e.dataSize)) + Value("ePage Address", std::to_string(e.ePage)) +
           Value("Log Is Valid", e.logValid ? "Yes" : "No") + Value("CRC Is Valid", e.crcValid ? "Yes" : "No") +
           kDashes + "\n\n";
}

// Parses and renders the way the drive path does, into a buffer of PANIC_LOG_DIRECTORY_TEXT_SIZE
// chars.
std::string Report(const std::vector<uint8_t>& directory, const char* path = "/dev/sg0")
{
    std::vector<char> buffer(PANIC_LOG_DIRECTORY_TEXT_SIZE);
    TextAppender text(buffer.data(), buffer.size());
    AppendPanicLogDirectoryReport(text, path, ParsePanicLogDirectory(directory.data()));
    return text.text();
}

// A valid slot with distinctive values in every field, including an ePage address of 0xFFFFFFFF to
// check unsigned printing.
const EntrySpec kSlot0{{0x50, 0x4E, 0x43, 0x00, 0xFF, 0x10, 0x0A, 0x01},
                       7, 0xDEADBEEF, 3, 4096, 4000, 0xFFFFFFFF, 1, 1};
// The log flag is set but the CRC flag is 0, so this slot is left out of the report.
const EntrySpec kSlot1BadCrc{{1, 2, 3, 4, 5, 6, 7, 8}, 8, 1, 0, 512, 500, 12, 1, 0};
// Flags of 0x8000 and 0x0100 still count as set: the slot is listed, and its block shows Yes for
// both.
const EntrySpec kSlot2{{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}, 9, 0, 0, 0, 65536, 77, 0x8000, 0x0100};
// The log flag is 0, so this slot is also left out of the report.
const EntrySpec kSlot5NoLog{{}, 10, 2, 0, 100, 100, 5, 0, 1};

}  // namespace

// ------------------------------------------------------------ the report

TEST(PanicLogDirectoryReport, ListsTheValidSlotsUnderTheirOwnIndexes)
{
    // Four filled slots, two of them valid. The count is 2, and the blocks keep indexes 0 and 2
    // rather than being numbered from zero.
    const auto directory =
        DirectoryBytes({{0, kSlot0}, {1, kSlot1BadCrc}, {2, kSlot2}, {5, kSlot5NoLog}});
    EXPECT_EQ(Report(directory), Head("/dev/sg0", 2) + Block(0, kSlot0) + Block(2, kSlot2) + kFrame);
}

TEST(PanicLogDirectoryReport, WithoutValidSlotsShowsNoEntryBlocks)
{
    EXPECT_EQ(Report(DirectoryBytes({{1, kSlot1BadCrc}, {5, kSlot5NoLog}}), "/dev/sg7"), Head("/dev/sg7", 0) + kFrame);
    // An all-zero directory has no valid slot and yields only the head and the closing frame.
    EXPECT_EQ(Report(DirectoryBytes({})), Head("/dev/sg0", 0) + kFrame);
}

TEST(PanicLogDirectoryReport, ReadsEveryFieldLittleEndian)
{
    // Slot 15 is the last entry, so a wrong stride or offset would show here first.
    const auto directory = DirectoryBytes({{15, kSlot0}});
    const PanicLogDirectory parsed = ParsePanicLogDirectory(directory.data());
    const PanicLogDirectoryEntry& e = parsed.entries[15];
    EXPECT_EQ(0, memcmp(e.headerPrefix, kSlot0.prefix.data(), 8));
    EXPECT_EQ(e.transactionNumber, 7u);
    EXPECT_EQ(e.syncCode, 0xDEADBEEFu);
    EXPECT_EQ(e.unlockLevel, 3u);
    EXPECT_EQ(e.size, 4096u);
    EXPECT_EQ(e.dataSize, 4000u);
    EXPECT_EQ(e.ePageAddress, 0xFFFFFFFFu);
    EXPECT_TRUE(PanicLogEntryIsValid(e));
    // An all-zero neighbouring entry is not valid.
    EXPECT_FALSE(PanicLogEntryIsValid(parsed.entries[14]));
    EXPECT_EQ(parsed.uninterpreted[0], 0xEE);
    EXPECT_EQ(parsed.uninterpreted[447], 0xEE);
}

// ------------------------------------------------------------ the drive

namespace {

// Puts the global page size back to 0 for each test, so every test must learn it from the drive.
class PanicLogTest : public OneDriveTest {
protected:
    // Every test starts in a process that has not learnt a page size yet.
    ScopedValue<unsigned> pageSize{NumSectorsPerPhysicalPage, 0u};

    void setPageSectors(sim::SimulatedDrive& d, uint16_t sectors)
    {
        // Writes sectors-per-page as a 16-bit little-endian value at byte 68 of the drive's diag
        // identify record, which the slot read fetches under key action C002h.
        d.setDiagIdentifyBytes(68, {static_cast<uint8_t>(sectors), static_cast<uint8_t>(sectors >> 8)});
    }

    // A slot whose log is length bytes, different for every seed.
    static sim::PanicLogSlot Slot(size_t length, uint8_t seed)
    {
        sim::PanicLogSlot slot;
        slot.logIsValid = 1;
        slot.crcIsValid = 1;
        slot.transactionNumber = seed;
        slot.log.resize(length);
        // The i*31 pattern alone repeats every 256 bytes; the i/509 term shifts it every 509
        // bytes, so a chunk copied to the wrong offset would not compare equal.
        for (size_t i = 0; i < length; ++i)
            slot.log[i] = static_cast<uint8_t>(i * 31 + seed + i / 509);
        return slot;
    }

    // Builds the directory straight from the simulated slots without sending a drive command, so
    // only the read under test reaches the journal.
    PanicLogDirectory directoryOf(sim::SimulatedDrive& d)
    {
        std::map<int, EntrySpec> entries;
        for (unsigned slot = 0; slot < 16; ++slot)
            entries[static_cast<int>(slot)] = FromSlot(d.panicLogSlot(slot));
        const auto bytes = DirectoryBytes(entries);
        return ParsePanicLogDirectory(bytes.data());
    }

    // Everything a slot read hands back, plus whatever it printed to stdout.
    struct Read {
        uint32_t result;
        std::unique_ptr<uint8_t[]> data;
        uint32_t length;
        std::string printed;
    };
    // Takes the directory and the device as arguments, so tests can give the read a directory that
    // disagrees with the drive, or use a second drive.
    Read readSlot(int slot, const PanicLogDirectory& directory, QZ_SATA& from)
    {
        Read r{0, nullptr, 0, ""};
        StdoutCapture out;
        r.result = from.ReadPanicLogEntry(slot, &r.data, &r.length, directory);
        r.printed = out.finish();
        return r;
    }
    Read readSlot(int slot) { return readSlot(slot, directoryOf(*drive), sata); }
};

std::vector<uint8_t> Padded(std::vector<uint8_t> bytes, size_t length)
{
    bytes.resize(length, 0);
    return bytes;
}

}  // namespace

TEST_F(PanicLogTest, ReadsTheDirectoryOfTwoSectors)
{
    // Prefilled with 0xFF so that any byte the read fails to write would show.
    std::vector<uint8_t> directory(1024, 0xFF);
    EXPECT_EQ(sata.ReadPanicLogDirectory(directory.data()), 0u);

    std::map<int, EntrySpec> expected;
    for (int slot = 0; slot < 16; ++slot)
        expected[slot] = FromSlot(drive->panicLogSlot(static_cast<unsigned>(slot)));
    auto bytes = DirectoryBytes(expected);
    // The drive sends zeros after the 576 entry bytes, where the test layout puts its 0xEE filler.
    std::fill(bytes.begin() + 576, bytes.end(), 0);
    EXPECT_EQ(directory, bytes);

    const auto journal = drive->journal();
    // One key sector write, one status read, then one data-in read of the directory.
    EXPECT_EQ(StepsOf(journal), "key,status,data-in");
    const auto key = EntriesOf(journal, SctTransfer::KeyWrite).at(0);
    EXPECT_EQ(key.sctAction, 0xC601);
    EXPECT_EQ(key.sctFunction, 0);
    // Bytes 4-7 of the key sector, which carry the slot for an erase, are all zero for a directory
    // read.
    EXPECT_EQ(std::vector<uint8_t>(key.dataOut.begin() + 4, key.dataOut.begin() + 8), std::vector<uint8_t>(4, 0));
    const auto read = EntriesOf(journal, SctTransfer::DataRead).at(0);
    // The directory is read as two sectors, 1024 bytes.
    EXPECT_EQ(read.ata.count, 2);
    EXPECT_EQ(read.request.dxferLen, 1024u);
}

// Whichever step fails, the caller's buffer ends all zero, even after 600 bytes of a read had
// already arrived.
TEST_F(PanicLogTest, AFailedDirectoryReadLeavesTheBufferAllZero)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        uint32_t result;
    };
    // Extended status C046h on every poll stops the read, and that status is returned as the
    // result.
    sim::StatusOverride refused;
    refused.extendedStatus = 0xC046;
    refused.reads = 121;
    // A device state of 1 on every poll is never taken as completion, so polling runs out and ends
    // in a time-out.
    sim::StatusOverride otherDevice;
    otherDevice.deviceState = 1;
    otherDevice.reads = 121;
    for (const Case& c : {Case{"request", [&] { drive->injectFault(FailNth(SctTransfer::KeyWrite, 1)); }, 5u},
                          Case{"refused", [&] { drive->overrideStatus(refused); }, 0xC046u},
                          Case{"never confirmed", [&] { drive->overrideStatus(otherDevice); }, QZ_SATA_TIMEOUT_ERROR},
                          Case{"read", [&] { drive->injectFault(FailNth(SctTransfer::DataRead, 1)); }, 5u},
                          Case{"part of the read",
                               [&] { drive->injectFault(AbortNthAfterMoving(SctTransfer::DataRead, 1, 600)); },
                               QZ_SG_DEVICE_CHECK_CONDITION_ERROR}}) {
        c.fail();
        // The journal is cleared so that the status-read count below covers only this case.
        drive->clearJournal();
        std::vector<uint8_t> directory(1024, 0xFF);
        StdoutCapture out;
        EXPECT_EQ(sata.ReadPanicLogDirectory(directory.data()), c.result) << c.name;
        out.finish();
        EXPECT_EQ(directory, std::vector<uint8_t>(1024, 0)) << c.name;
        if (c.result == 0xC046u) {
            EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::StatusRead).size(), 121u) << "120 retries: 121 reads";
        }
    }
}

TEST_F(PanicLogTest, TheReportOfADriveListsItsValidSlots)
{
    const auto report = sata.GetPanicLogDirectoryText();
    ASSERT_TRUE(report);
    const EntrySpec slot0 = FromSlot(drive->panicLogSlot(0));
    const EntrySpec slot2 = FromSlot(drive->panicLogSlot(2));
    EXPECT_EQ(std::string(report.get()), Head("/dev/sg0", 2) + Block(0, slot0) + Block(2, slot2) + kFrame)
        << "a new drive holds logs in slots 0 and 2, and one with a bad CRC in slot 1";

    // A failed directory read yields a null report, not a partial one.
    drive->injectFault(FailNth(SctTransfer::DataRead, 1));
    StdoutCapture out;
    EXPECT_FALSE(sata.GetPanicLogDirectoryText());
}

TEST_F(PanicLogTest, ReadsASlotInChunksOfSixteenSectors)
{
    // 16 sectors per page is 8192 bytes. 20000 bytes round up to three pages, which is 24576 bytes
    // or 48 sectors, read as three 16-sector chunks.
    setPageSectors(*drive, 16);
    drive->setPanicLogSlot(2, Slot(20000, 5));
    const Read r = readSlot(2);
    ASSERT_EQ(r.result, 0u);
    ASSERT_EQ(r.length, 24576u) << "20,000 bytes padded to whole pages of 8192";
    EXPECT_EQ(std::vector<uint8_t>(r.data.get(), r.data.get() + r.length), Padded(Slot(20000, 5).log, 24576));
    // The progress lines are joined by carriage returns, so each overwrites the last on a
    // terminal.
    EXPECT_EQ(r.printed, "\n"
                         "\r     Reading slot #2 panic log sectors [0-15] of 48 "
                         "\r     Reading slot #2 panic log sectors [16-31] of 48 "
                         "\r     Reading slot #2 panic log sectors [32-47] of 48 "
                         ".... Done\n\n");

    const auto journal = drive->journal();
    // The page size is learnt first under C002h, and then the slot is requested under C601h.
    EXPECT_EQ(KeySectorActions(journal), (std::vector<uint16_t>{0xC002, 0xC601})) << "the page size comes first";
    const auto key = EntriesOf(journal, SctTransfer::KeyWrite).at(1);
    // Function 1 asks for a slot's log; byte 6 of the key sector names the slot.
    EXPECT_EQ(key.sctFunction, 1);
    EXPECT_EQ(key.dataOut[6], 2) << "the slot";
    EXPECT_EQ(key.dataOut[7], 0);
    const auto reads = EntriesOf(journal, SctTransfer::DataRead);
    ASSERT_EQ(reads.size(), 1u + 3u) << "the identify record, then three chunks";
    for (size_t i = 1; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].ata.count, 16);
        EXPECT_EQ(reads[i].request.dxferLen, 8192u);
    }
    // The learnt page size stays in the global once the read is done.
    EXPECT_EQ(NumSectorsPerPhysicalPage, 16u);
}

TEST_F(PanicLogTest, LabelsEachStepWithTheSlotAndTheBytes)
{
    setPageSectors(*drive, 16);
    drive->setPanicLogSlot(3, Slot(9000, 2));
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    const Read r = readSlot(3);
    ASSERT_EQ(r.result, 0u);
    EXPECT_THAT(r.printed, HasSubstr("ReadPanicLogEntry:: NumSectorsPerPhysicalPage: 16 (0x10)\n"));
    EXPECT_THAT(r.printed, HasSubstr("\n\nRequesting Slot: #3 panic log "));
    EXPECT_THAT(r.printed, HasSubstr("\n\nExtracting  Slot #3 panic log bytes [0-8191] of 9000 "));
    EXPECT_THAT(r.printed, HasSubstr("\n\nExtracting  Slot #3 panic log bytes [8192-16383] of 9000 "));
}

// Chunks stay at 16 sectors whatever the page size. 20481 bytes on 40-sector pages (20480 bytes
// each) pad to two pages, 40960 bytes or 80 sectors, read as five chunks. 4097 bytes on 8-sector
// pages pad to 8192 bytes, which is still one chunk.
TEST_F(PanicLogTest, PadsTheDataSizeToWholePages)
{
    struct Case {
        uint16_t pageSectors;
        size_t dataSize;
        uint32_t length;
        size_t chunks;
    };
    for (const Case& c : {Case{8, 1, 4096, 1}, Case{8, 4096, 4096, 1}, Case{8, 4097, 8192, 1},
                          Case{1, 513, 1024, 1}, Case{32, 5000, 16384, 2}, Case{40, 20481, 40960, 5}}) {
        // Reset for each case so that each case learns its own page size.
        ScopedValue<unsigned> fresh(NumSectorsPerPhysicalPage, 0u);
        setPageSectors(*drive, c.pageSectors);
        drive->setPanicLogSlot(4, Slot(c.dataSize, 1));
        drive->clearJournal();
        const Read r = readSlot(4);
        ASSERT_EQ(r.result, 0u) << c.dataSize;
        EXPECT_EQ(r.length, c.length) << c.dataSize;
        EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::DataRead).size(), 1 + c.chunks) << c.dataSize;
        EXPECT_EQ(std::vector<uint8_t>(r.data.get(), r.data.get() + r.length), Padded(Slot(c.dataSize, 1).log, c.length));
    }
}

// The 16 sectors learnt from the first drive stay in use. The second drive's 100-byte log reads as
// 8192 bytes, where its own 8 sectors would give 4096.
TEST_F(PanicLogTest, TheFirstDrivesPageSizeHoldsForTheWholeProcess)
{
    sim::SimulatedDrive& second = bed.addDrive(1);
    setPageSectors(*drive, 16);
    setPageSectors(second, 8);
    drive->setPanicLogSlot(0, Slot(100, 1));
    second.setPanicLogSlot(0, Slot(100, 2));

    EXPECT_EQ(readSlot(0).length, 8192u);
    EXPECT_EQ(readSlot(0).length, 8192u);
    QZ_SATA other("/dev/sg1");
    const Read r = readSlot(0, directoryOf(second), other);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.length, 8192u) << "read with the first drive's 16 sectors per page";
    // Only the very first read asks for the page size; the later reads on either drive go straight
    // to C601h.
    EXPECT_EQ(KeySectorActions(drive->journal()), (std::vector<uint16_t>{0xC002, 0xC601, 0xC601}));
    EXPECT_EQ(KeySectorActions(second.journal()), (std::vector<uint16_t>{0xC601}));
}

TEST_F(PanicLogTest, RefusesBeforeSendingAnything)
{
    const PanicLogDirectory defaults = directoryOf(*drive);
    auto with = [&](EntrySpec e) {
        const auto bytes = DirectoryBytes({{6, e}});
        return ParsePanicLogDirectory(bytes.data());
    };
    EntrySpec huge = kSlot0;
    huge.dataSize = 0xFFFFFFFF;
    EntrySpec overCap = kSlot0;
    overCap.dataSize = PANIC_LOG_MAX_DATA_SIZE + 1;
    struct Case {
        const char* name;
        int slot;
        PanicLogDirectory directory;
        uint32_t result;
    };
    // Slots outside 0-15 and sizes above PANIC_LOG_MAX_DATA_SIZE are refused as invalid
    // parameters. Slots whose log or CRC flag is clear, or that are empty, are refused as CRC
    // errors. Every one of these is decided from the directory alone.
    for (const Case& c : {Case{"slot -1", -1, defaults, QZ_SATA_INVALID_PARM_SPECIFIED_ERROR},
                          Case{"slot 16", 16, defaults, QZ_SATA_INVALID_PARM_SPECIFIED_ERROR},
                          Case{"slot 256", 256, defaults, QZ_SATA_INVALID_PARM_SPECIFIED_ERROR},
                          Case{"bad CRC", 1, defaults, QZ_SATA_CRC_INVALID_ERROR},
                          Case{"no log", 6, with(kSlot5NoLog), QZ_SATA_CRC_INVALID_ERROR},
                          Case{"empty slot", 3, defaults, QZ_SATA_CRC_INVALID_ERROR},
                          Case{"size near 4 GiB", 6, with(huge), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR},
                          Case{"size above the cap", 6, with(overCap), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR}}) {
        const Read r = readSlot(c.slot, c.directory, sata);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_FALSE(r.data) << c.name;
        EXPECT_EQ(r.length, 0u) << c.name;
        EXPECT_EQ(r.printed, "") << c.name;
    }
    // The refusals come before the page size query, so the global stays unlearnt.
    EXPECT_TRUE(drive->journal().empty()) << "not even the page size is asked for";
    EXPECT_EQ(NumSectorsPerPhysicalPage, 0u);

    for (int slot : {-1, 16, 256}) {
        EXPECT_EQ(sata.ErasePanicLogEntry(slot), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR) << slot;
    }
    EXPECT_TRUE(drive->journal().empty());
    EXPECT_TRUE(drive->panicLogErasures().empty());
}

// A valid entry with data size 0 succeeds with no buffer, a length of 0 and no commands at all.
TEST_F(PanicLogTest, AnEmptyLogReadsNothing)
{
    EntrySpec empty = kSlot0;
    empty.dataSize = 0;
    const auto bytes = DirectoryBytes({{0, empty}});
    const Read r = readSlot(0, ParsePanicLogDirectory(bytes.data()), sata);
    EXPECT_EQ(r.result, 0u);
    EXPECT_FALSE(r.data);
    EXPECT_EQ(r.length, 0u);
    EXPECT_TRUE(drive->journal().empty());
}

// A zero page size is refused and the global is left at 0, so the next read queries again.
TEST_F(PanicLogTest, APageSizeOfZeroIsRefusedAndNotKept)
{
    setPageSectors(*drive, 0);
    const Read r = readSlot(0);
    EXPECT_EQ(r.result, QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
    EXPECT_FALSE(r.data);
    EXPECT_EQ(r.length, 0u);
    EXPECT_EQ(NumSectorsPerPhysicalPage, 0u);
    EXPECT_EQ(KeySectorActions(drive->journal()), (std::vector<uint16_t>{0xC002})) << "no slot read follows";

    setPageSectors(*drive, 4);
    // With 4 sectors per page (2048 bytes), slot 0's log pads to three pages, 6144 bytes.
    EXPECT_EQ(readSlot(0).length, 6144u) << "the next read learns the page size";
    EXPECT_EQ(NumSectorsPerPhysicalPage, 4u);
}

// Only the status time-out leaves the buffer with the caller, at its full padded length. The other
// failures return no buffer and a length of 0.
TEST_F(PanicLogTest, WhoKeepsTheBufferAfterAFailure)
{
    setPageSectors(*drive, 16);
    drive->setPanicLogSlot(0, Slot(20000, 3));
    sim::StatusOverride otherFunction;
    otherFunction.function = 7;
    otherFunction.reads = 121;
    struct Case {
        const char* name;
        unsigned knownPageSize;
        std::function<void()> fail;
        uint32_t result;
        bool keepsBuffer;
    };
    // With the page size already known there is no identify read, so DataRead 2 is the second
    // chunk. With it unknown, DataRead 1 is the identify read.
    for (const Case& c :
         {Case{"page size", 0, [&] { drive->injectFault(FailNth(SctTransfer::DataRead, 1)); }, 5u, false},
          Case{"request", 16, [&] { drive->injectFault(FailNth(SctTransfer::KeyWrite, 1)); }, 5u, false},
          Case{"never confirmed", 16, [&] { drive->overrideStatus(otherFunction); }, QZ_SATA_TIMEOUT_ERROR, true},
          Case{"second chunk", 16, [&] { drive->injectFault(FailNth(SctTransfer::DataRead, 2)); }, 5u, false}}) {
        ScopedValue<unsigned> known(NumSectorsPerPhysicalPage, c.knownPageSize);
        c.fail();
        const Read r = readSlot(0);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(bool(r.data), c.keepsBuffer) << c.name;
        EXPECT_EQ(r.length, c.keepsBuffer ? 24576u : 0u) << c.name;
    }
}

TEST_F(PanicLogTest, ADriveThatRefusesTheSlotEndsInATimeOut)
{
    // The slot holds no log on the drive, but the caller's directory says it
    // does: the drive answers C047h, which the read reports as a time-out.
    EntrySpec stale = kSlot0;
    stale.dataSize = 100;
    const auto bytes = DirectoryBytes({{9, stale}});
    const Read r = readSlot(9, ParsePanicLogDirectory(bytes.data()), sata);
    EXPECT_EQ(r.result, QZ_SATA_TIMEOUT_ERROR);
    EXPECT_TRUE(r.data);
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::DataRead).size(), 1u) << "only the identify record";
    // The status reads are one for the page size query plus 121 polls of the refused slot request.
    EXPECT_EQ(CountStatusReads(drive->journal()), 1u + 121u);
}

// An erase uses action C601h with function 2 and the slot in byte 6, then reads a two-sector reply
// that it discards.
TEST_F(PanicLogTest, ErasesOneSlotAndDropsTheReply)
{
    EXPECT_EQ(sata.ErasePanicLogEntry(2), 0u);
    EXPECT_EQ(drive->panicLogErasures(), std::vector<unsigned>{2});
    const auto journal = drive->journal();
    EXPECT_EQ(StepsOf(journal), "key,status,data-in");
    const auto key = EntriesOf(journal, SctTransfer::KeyWrite).at(0);
    EXPECT_EQ(key.sctAction, 0xC601);
    EXPECT_EQ(key.sctFunction, 2);
    EXPECT_EQ(std::vector<uint8_t>(key.dataOut.begin() + 4, key.dataOut.begin() + 8),
              (std::vector<uint8_t>{0, 0, 2, 0}));
    EXPECT_EQ(EntriesOf(journal, SctTransfer::DataRead).at(0).ata.count, 2);

    const auto report = sata.GetPanicLogDirectoryText();
    ASSERT_TRUE(report);
    // The new drive's valid slots were 0 and 2, so after erasing slot 2 one entry remains.
    EXPECT_THAT(report.get(), HasSubstr("Number of Entries: 1 "));
}

// A failed request or reply returns 5 and prints the ioctl error text under the trace bit. An
// extended status of C052h is passed through as the result. A status naming action C600h on every
// poll is never accepted and ends in a time-out.
TEST_F(PanicLogTest, EraseFailures)
{
    sim::StatusOverride eraseError;
    eraseError.extendedStatus = 0xC052;
    eraseError.reads = 121;
    sim::StatusOverride otherAction;
    otherAction.action = 0xC600;
    otherAction.reads = 121;
    struct Case {
        const char* name;
        std::function<void()> fail;
        uint32_t result;
    };
    for (const Case& c : {Case{"request", [&] { drive->injectFault(FailNth(SctTransfer::KeyWrite, 1)); }, 5u},
                          Case{"erase error", [&] { drive->overrideStatus(eraseError); }, 0xC052u},
                          Case{"never confirmed", [&] { drive->overrideStatus(otherAction); }, QZ_SATA_TIMEOUT_ERROR},
                          Case{"reply", [&] { drive->injectFault(FailNth(SctTransfer::DataRead, 1)); }, 5u}}) {
        c.fail();
        ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
        StdoutCapture out;
        EXPECT_EQ(sata.ErasePanicLogEntry(0), c.result) << c.name;
        const std::string printed = out.finish();
        if (c.result == 5u) {
            EXPECT_THAT(printed, HasSubstr("\nErasePanicLogEntry:: ERROR: " + kIoctlErrorText + "\n")) << c.name;
        }
    }
}
