/*
 * Tests the flash ID table decoder, GetFlashID and ReadFlashID. The table tests build raw reply
 * sectors with an eight-byte header (device count, ID length, bus count, chip-enable count)
 * followed by packed IDs. They compare decodeResponse's lines: seven head lines, one row per
 * device placed by bus, chip enable and lane, and a closing rule. The lane count is the device
 * count divided by buses times chip enables, rounded down. The drive tests run vendor action
 * 0xC034 on a simulated drive as a command-sector write, a status read from log E0h and a reply
 * read from log E1h. They check the journal, the lines passed to the output callback and the code
 * returned when a step fails.
 */
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "ThrownText.h"
#include "drive/FlashID.h"
#include "drive/QZ_SATA.h"

using Tarvomeld::DiagnosticsCommand;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

const std::string Rule(48, '-');
const std::string ColumnHeader = "Bus  Chip Enable   Lane  Flash ID";

// A reply sector with the table header at bytes 0-7 and the IDs from byte 8.
DiagnosticsCommand Reply(uint16_t devices, uint16_t idLength, uint8_t buses, uint16_t chipEnables,
                         const std::vector<uint8_t>& ids = {})
{
    DiagnosticsCommand reply(0, 0, "reply", 1);
    // Counts are little-endian 16-bit words, except the one-byte bus count at byte 4. For example,
    // Reply(8, 6, 2, 2) starts 08 00 06 00 02 EE 02 00.
    const uint8_t header[8] = {uint8_t(devices), uint8_t(devices >> 8), uint8_t(idLength), uint8_t(idLength >> 8),
                               buses, 0xEE, uint8_t(chipEnables), uint8_t(chipEnables >> 8)};
    std::copy(std::begin(header), std::end(header), reply.dataAt(0));
    std::copy(ids.begin(), ids.end(), reply.dataAt(8));
    return reply;
}

// IDs whose byte j of device i is i * 16 + j.
std::vector<uint8_t> NumberedIds(size_t devices, size_t length)
{
    std::vector<uint8_t> ids(devices * length);
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<uint8_t>((i / length) * 16 + i % length);
    return ids;
}

std::vector<std::string> Decode(const DiagnosticsCommand& reply)
{
    return Tarvomeld::CommandC034::Command().decodeResponse(reply);
}

// The seven lines above the rows: counts, blank line, column header, rule.
std::vector<std::string> Head(const char* devices, const char* buses, const char* chipEnables, const char* lanes)
{
    // Counts come in as text that is already padded, because decodeResponse right-aligns them:
    // devices as "  8", the others as " 2".
    return {std::string(devices) + " Flash IDs",
            "         Bus Count: " + std::string(buses),
            " Chip Enable Count: " + std::string(chipEnables),
            "        Lane Count: " + std::string(lanes),
            "",
            ColumnHeader,
            Rule};
}

}  // namespace

// Eight devices of six bytes on two buses with two chip enables: two lanes,
// entry i on bus i / 4, chip enable (i mod 4) / 2, lane i mod 2.
TEST(FlashIDTable, EightDevicesOnTwoBusesAndTwoChipEnables)
{
    // 8 devices / (2 buses * 2 chip enables) gives the 2 lanes shown.
    std::vector<std::string> expected = Head("  8", " 2", " 2", " 2");
    const char* ids[] = {"00 01 02 03 04 05 ", "10 11 12 13 14 15 ", "20 21 22 23 24 25 ", "30 31 32 33 34 35 ",
                         "40 41 42 43 44 45 ", "50 51 52 53 54 55 ", "60 61 62 63 64 65 ", "70 71 72 73 74 75 "};
    const char* places[] = {" 0        0         0    ", " 0        0         1    ", " 0        1         0    ",
                            " 0        1         1    ", " 1        0         0    ", " 1        0         1    ",
                            " 1        1         0    ", " 1        1         1    "};
    for (int i = 0; i < 8; ++i)
        expected.push_back(std::string(places[i]) + ids[i]);
    expected.push_back(Rule);
    EXPECT_EQ(Decode(Reply(8, 6, 2, 2, NumberedIds(8, 6))), expected);

    // Entry 5 takes reply bytes 38 to 43.
    DiagnosticsCommand reply = Reply(8, 6, 2, 2);
    const uint8_t entry5[] = {0xDE, 0xAD, 0x01, 0x02, 0xFE, 0x9A};
    // Entry 5 sits at 8 + 5 * 6 = 38. Its place is bus 5 / 4 = 1, chip enable (5 mod 4) / 2 = 0,
    // lane 5 mod 2 = 1, and index 7 skips the head lines.
    std::copy(std::begin(entry5), std::end(entry5), reply.dataAt(38));
    EXPECT_EQ(Decode(reply)[7 + 5], " 1        0         1    DE AD 01 02 FE 9A ");
}

// Tables whose lane count differs from their chip-enable count: the entries
// run lane by lane within a chip enable, chip enable by chip enable within a
// bus.
TEST(FlashIDTable, LanesAreNumberedWithinEachChipEnable)
{
    struct Shape {
        uint8_t buses;
        uint16_t chipEnables;
        unsigned lanes;
        const char* counts[4];  // devices, buses, chip enables, lanes as the head shows them
    };
    // Each shape's device count is the product of its three numbers, for example 2 x 2 x 3 = 12.
    // The head then reports the lane count back as 3.
    for (const Shape& s : {Shape{2, 2, 3, {" 12", " 2", " 2", " 3"}}, Shape{1, 4, 2, {"  8", " 1", " 4", " 2"}},
                           Shape{3, 1, 4, {" 12", " 3", " 1", " 4"}}, Shape{2, 3, 1, {"  6", " 2", " 3", " 1"}}}) {
        SCOPED_TRACE(testing::Message() << int(s.buses) << " x " << s.chipEnables << " x " << s.lanes);
        const uint16_t devices = static_cast<uint16_t>(s.buses * s.chipEnables * s.lanes);
        std::vector<std::string> expected = Head(s.counts[0], s.counts[1], s.counts[2], s.counts[3]);
        unsigned device = 0;
        for (unsigned bus = 0; bus < s.buses; ++bus)
            for (unsigned ce = 0; ce < s.chipEnables; ++ce)
                for (unsigned lane = 0; lane < s.lanes; ++lane, ++device) {
                    char id[8];
                    // With two-byte IDs, device d holds d*16 and d*16+1 (at most 0xB1 for 12
                    // devices), which matches what NumberedIds writes.
                    snprintf(id, sizeof id, "%02X %02X ", device * 16, device * 16 + 1);
                    expected.push_back(" " + std::to_string(bus) + "        " + std::to_string(ce) + "         " +
                                       std::to_string(lane) + "    " + id);
                }
        expected.push_back(Rule);
        EXPECT_EQ(Decode(Reply(devices, 2, s.buses, s.chipEnables, NumberedIds(devices, 2))), expected);
    }
}

TEST(FlashIDTable, DevicesBeyondWholeLanesAreCountedButNotListed)
{
    // 9 devices over 2 x 2 gives 2 lanes with one device left over. Only the 8 devices in whole
    // lanes get rows, though the head still says 9.
    const std::vector<std::string> lines = Decode(Reply(9, 2, 2, 2, NumberedIds(9, 2)));
    EXPECT_EQ(lines.front(), "  9 Flash IDs");
    EXPECT_EQ(lines[3], "        Lane Count:  2");
    EXPECT_EQ(lines.size(), 7u + 8u + 1u);
}

// IDs of no bytes at the largest device count: every device is listed as a
// row without ID bytes, one lane each on the single bus and chip enable.
TEST(FlashIDTable, LargestDeviceCountWithEmptyIds)
{
    // With ID length 0 the header alone fills the reply. 65535 devices on one bus and one chip
    // enable make 65535 lanes.
    const std::vector<std::string> lines = Decode(Reply(65535, 0, 1, 1));
    ASSERT_EQ(lines.size(), 7u + 65535u + 1u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), Head("65535", " 1", " 1", "65535"));
    EXPECT_EQ(lines[7], " 0        0         0    ");
    // Lane numbers are right-aligned, so the spaces before them shrink as digits grow: nine before
    // "0", six before "9999", five before "65534".
    EXPECT_EQ(lines[7 + 9999], " 0        0      9999    ");
    EXPECT_EQ(lines[7 + 65534], " 0        0     65534    ");
    EXPECT_EQ(lines.back(), Rule);
}

TEST(FlashIDTable, FewerDevicesThanChipEnablesGiveNoRows)
{
    std::vector<std::string> expected = Head("  3", " 2", " 2", " 0");
    expected.push_back(Rule);
    // 3 / (2 * 2) rounds down to 0 lanes, so the head prints but no rows follow.
    EXPECT_EQ(Decode(Reply(3, 6, 2, 2)), expected);
}

TEST(FlashIDTable, RowLayout)
{
    const uint8_t id[] = {0x98, 0x3A};
    FlashIDEntry entry;
    entry.id = ByteRange{id, id + 2};
    entry.bus = 0;
    entry.chipEnable = 1;
    entry.lane = 0;
    std::vector<std::string> lines = {"before"};
    // formatFlashIDRows appends to the vector it is given rather than replacing it. It writes each
    // ID byte as two uppercase hex digits and a space.
    formatFlashIDRows({entry}, lines);
    EXPECT_THAT(lines, ElementsAre("before", " 0        1         0    98 3A "));

    std::string text = "x";
    // An empty byte range appends nothing.
    appendHexBytes(ByteRange{}, text);
    EXPECT_EQ(text, "x");
}

struct RefusedReply {
    const char* name;
    uint16_t devices, idLength;
    uint8_t buses;
    uint16_t chipEnables;
    uint32_t length;  // bytes of the reply
    const char* error;
};

class FlashIDTableRefuses : public testing::TestWithParam<RefusedReply> {};

TEST_P(FlashIDTableRefuses, WithItsText)
{
    const RefusedReply& c = GetParam();
    DiagnosticsCommand reply = Reply(c.devices, c.idLength, c.buses, c.chipEnables);
    // Overriding the length makes the decoder see fewer valid bytes than the sector holds.
    reply.ataCommand().length = c.length;
    EXPECT_EQ(ThrownText([&] { Decode(reply); }), c.error);
}

// The device count is checked before the bus count, and the bus count before the chip-enable
// count, so AllCountsZero reports only the device count. Error texts are compared verbatim,
// including their missing spaces. ShortReply is refused at 511 bytes even though eight six-byte
// IDs would fit in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashIDTableRefuses,
    testing::Values(
        RefusedReply{"AllCountsZero", 0, 6, 0, 0, 512, "Flash ID Table: Device count is zero"},
        RefusedReply{"BusAndChipEnablesZero", 8, 6, 0, 0, 512, "Flash ID Table: Bus count is zero"},
        RefusedReply{"ChipEnablesZero", 8, 6, 2, 0, 512, "Flash ID Table: CE Count is zero"},
        RefusedReply{"IdsBeyondTheArea", 8, 100, 2, 2, 512,
                     "Invalid subrange length.Received:100. Expected in Range:[0,4]"},
        RefusedReply{"ShortReply", 8, 6, 2, 2, 511,
                     "Not enough bytes to create a FlashIDTableReceived:511. Required:200"},
        RefusedReply{"EmptyReply", 8, 6, 2, 2, 0, "Not enough bytes to create a FlashIDTableReceived:0. Required:200"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class FlashIDOnDrive : public SimulatedDrivesTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, then drive 0 is added to its bed. Every test in this fixture
        // uses that one drive.
        SimulatedDrivesTest::SetUp();
        drive = &bed.addDrive(0);
    }

    // GetFlashID with an output that collects the lines.
    uint32_t Run()
    {
        // Each line GetFlashID emits is appended to lines in order, so tests can index rows as in
        // the table tests.
        return sata.GetFlashID(command, [this](const std::string& line) { lines.push_back(line); });
    }

    // Counts of status reads (log E0h) and data reads (log E1h).
    size_t Reads(uint8_t log) const { return CountLogReads(drive->journal(), log); }

    sim::SimulatedDrive* drive = nullptr;
    QZ_SATA sata{"/dev/sg0"};
    // Held by the fixture so each Run sends the same command object.
    Tarvomeld::CommandC034::Command command;
    std::vector<std::string> lines;
};

// Faults that hit the command sector or the reply read.
sim::Fault OnLog(uint8_t log, sim::Fault fault)
{
    // Replaces the fault's own matcher: only 0xB0 commands whose lbaLow equals the given log. The
    // Send case below shows an E0h fault hitting the command-sector write before any status read.
    fault.matches = [log](const sim::AtaRegisters& a) { return a.command == 0xB0 && a.lbaLow == log; };
    return fault;
}

sim::StatusOverride NeverEchoed()
{
    sim::StatusOverride o;
    // reads -1 applies the override to every status read. Action 0xC000 differs from the 0xC034
    // that was sent, so the wait never sees its own command.
    o.reads = -1;
    o.action = 0xC000;
    return o;
}

}  // namespace

TEST_F(FlashIDOnDrive, ReadsTheTableFromADefaultDrive)
{
    EXPECT_EQ(Run(), 0u);
    std::vector<std::string> expected = Head("  8", " 2", " 2", " 2");
    expected.push_back(" 0        0         0    98 3A 20 30 40 50 ");
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), expected);
    EXPECT_EQ(lines.size(), 7u + 8u + 1u);
    EXPECT_EQ(lines[7 + 7], " 1        1         1    98 3A 27 37 47 57 ");

    const std::vector<sim::JournalEntry> journal = drive->journal();
    ASSERT_EQ(journal.size(), 3u);
    // Three commands: the command sector for action 0xC034 function 1, one status read from log
    // E0h, then the 512-byte reply read from log E1h.
    EXPECT_TRUE(journal[0].keySector);
    EXPECT_EQ(journal[0].sctAction, 0xC034);
    EXPECT_EQ(journal[0].sctFunction, 1);
    EXPECT_EQ(journal[0].ata.count, 1);
    std::vector<uint8_t> commandSector(512, 0);
    // The sector holds action 0xC034 little-endian in bytes 0-1 and function 1 in byte 2, with
    // zeros elsewhere.
    commandSector[0] = 0x34;
    commandSector[1] = 0xC0;
    commandSector[2] = 0x01;
    EXPECT_EQ(journal[0].dataOut, commandSector);
    EXPECT_EQ(journal[1].ata.lbaLow, 0xE0);
    EXPECT_EQ(journal[2].ata.feature, 0xD5);
    EXPECT_EQ(journal[2].ata.lbaLow, 0xE1);
    EXPECT_EQ(journal[2].request.dxferLen, 512u);
}

TEST_F(FlashIDOnDrive, ConfiguredTableWithEntryFive)
{
    sim::FlashIdTableSpec table;
    // Only the IDs are set. The expected lines show that the spec's other fields give 8 devices of
    // six bytes over 2 buses and 2 chip enables.
    table.ids = NumberedIds(8, 6);
    drive->setFlashIdTable(table);
    EXPECT_EQ(Run(), 0u);
    // 16 lines: seven head lines, eight rows and the rule.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[7 + 5], " 1        0         1    50 51 52 53 54 55 ");
}

// A table the decoder refuses: its text goes to the output and the result is
// the generic failure.
TEST_F(FlashIDOnDrive, UndecodableTableIsReportedThroughTheOutput)
{
    sim::FlashIdTableSpec table;
    // ID length 100 makes the decoder throw. GetFlashID turns the exception text into one output
    // line prefixed with its name.
    table.idLength = 100;
    table.ids = NumberedIds(5, 100);
    drive->setFlashIdTable(table);
    EXPECT_EQ(Run(), QZ_COMMAND_FAILURE);
    EXPECT_THAT(lines, ElementsAre("GetFlashID Unexpected Error: Invalid subrange length.Received:100. Expected in "
                                   "Range:[0,4]"));
}

// The drive moves only the header and a few IDs: the rest of the buffer still
// holds the command sector, which must never read as flash IDs.
TEST_F(FlashIDOnDrive, ShortReplyIsAnError)
{
    // A header for 8 devices of six bytes on 2 buses and 2 chip enables, then 20 bytes of 0x98, 28
    // bytes in all.
    std::vector<uint8_t> reply = {8, 0, 6, 0, 2, 0, 2, 0};
    reply.resize(28, 0x98);
    drive->setVendorAction(0xC034, 1, {[reply](const sim::Sector&) {
                               sim::SctResult result{0, reply};
                               // With shortReads the drive moves only these bytes, which is why
                               // the decoder reports Received:28.
                               result.shortReads = true;
                               return result;
                           }});
    EXPECT_EQ(Run(), QZ_COMMAND_FAILURE);
    EXPECT_THAT(lines, ElementsAre("GetFlashID Unexpected Error: Not enough bytes to create a "
                                   "FlashIDTableReceived:28. Required:200"));
}

TEST_F(FlashIDOnDrive, OutputThatThrowsNeverLetsAnExceptionEscape)
{
    int calls = 0;
    std::vector<std::string> seen;
    // The output throws on its first line. GetFlashID catches that and passes the error text to
    // the same output, which throws again, and that second throw is also contained.
    uint32_t result = sata.GetFlashID(command, [&](const std::string& line) {
        ++calls;
        seen.push_back(line);
        throw std::runtime_error("output broke");
    });
    EXPECT_EQ(result, QZ_COMMAND_FAILURE);
    EXPECT_THAT(seen, ElementsAre("  8 Flash IDs", "GetFlashID Unexpected Error: output broke"));

    calls = 0;
    // A thrown value that is not a std::exception ends the call without an error line, so the
    // output runs only for the first head line.
    result = sata.GetFlashID(command, [&](const std::string&) {
        ++calls;
        throw 42;
    });
    EXPECT_EQ(result, QZ_COMMAND_FAILURE);
    EXPECT_EQ(calls, 1);
}

struct FailedStep {
    const char* name;
    sim::Fault fault;
    uint32_t result;
    const char* line;  // printed under debug bit 20h
};

class FlashIDFailedStep : public FlashIDOnDrive, public testing::WithParamInterface<FailedStep> {};

// Transport failures return their codes with the step's line, and the output
// is never called.
TEST_P(FlashIDFailedStep, ReturnsTheTransportCode)
{
    drive->injectFault(GetParam().fault);
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_EQ(Run(), GetParam().result);
    EXPECT_THAT(out.finish(), HasSubstr(GetParam().line));
    // The output callback stays empty because the call fails before any reply is decoded.
    EXPECT_TRUE(lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FlashIDFailedStep,
    testing::Values(FailedStep{"Send", OnLog(0xE0, ErrnoFault(EIO)), EIO, "\nGetFlashID Send Failed: "},
                    FailedStep{"Response", OnLog(0xE1, AbortFault()), QZ_SG_DEVICE_CHECK_CONDITION_ERROR,
                               "\nGetFlashID Response Failed: Device IOCTL could not be properly executed."}),
    [](const auto& info) { return std::string(info.param.name); });

// A wait that runs out with status 0 is a timeout, not success; the drive's
// own exit status is passed on.
TEST_F(FlashIDOnDrive, FailedStatusWaitReturnsItsCode)
{
    // Every status read shows 0xC000, so the wait gives up after 11 reads of log E0h and no reply
    // read follows.
    drive->overrideStatus(NeverEchoed());
    {
        ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
        StdoutCapture out;
        EXPECT_EQ(Run(), QZ_SATA_TIMEOUT_ERROR);
        EXPECT_THAT(out.finish(), HasSubstr("\nGetFlashID Status Failed: "));
    }
    EXPECT_EQ(Reads(0xE0), 11u);
    EXPECT_EQ(Reads(0xE1), 0u);
    EXPECT_TRUE(lines.empty());

    // The drive finishes the command with its own status 0xC00B. GetFlashID returns that code
    // rather than a generic failure.
    drive->setVendorAction(0xC034, 1, {[](const sim::Sector&) { return sim::SctResult{0xC00B, {}}; }});
    EXPECT_EQ(Run(), 0xC00Bu);
}

TEST_F(FlashIDOnDrive, ReadFlashIDRunsFunctionZero)
{
    // ReadFlashID sends action 0xC034 with function 0 through the same three steps and reads a
    // 512-byte reply.
    EXPECT_EQ(sata.ReadFlashID(), 0u);
    const std::vector<sim::JournalEntry> journal = drive->journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].sctAction, 0xC034);
    EXPECT_EQ(journal[0].sctFunction, 0);
    EXPECT_EQ(journal[2].ata.lbaLow, 0xE1);
    EXPECT_EQ(journal[2].request.dxferLen, 512u);
}

TEST_F(FlashIDOnDrive, ReadFlashIDFailures)
{
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    {
        // Each block arms its own fault for one fresh call. The messages differ between steps,
        // down to the space before "::".
        drive->injectFault(OnLog(0xE0, ErrnoFault(EIO)));
        StdoutCapture out;
        EXPECT_EQ(sata.ReadFlashID(), static_cast<uint32_t>(EIO));
        EXPECT_THAT(out.finish(), HasSubstr("\nRead Flash ID :: ERROR: "));
    }
    {
        sim::StatusOverride notEchoed = NeverEchoed();
        notEchoed.reads = 11;  // every read of one wait
        drive->overrideStatus(notEchoed);
        StdoutCapture out;
        EXPECT_EQ(sata.ReadFlashID(), QZ_SATA_TIMEOUT_ERROR);
        EXPECT_THAT(out.finish(), HasSubstr("\nRead Flash ID :: Device: /dev/sg0 failed to process Read Flash ID "
                                            "Command\n"));
    }
    {
        drive->injectFault(OnLog(0xE1, AbortFault()));
        StdoutCapture out;
        EXPECT_EQ(sata.ReadFlashID(), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
        EXPECT_THAT(out.finish(), HasSubstr("\nRead Flash ID:: ERROR: Device IOCTL could not be properly executed."));
    }
}
