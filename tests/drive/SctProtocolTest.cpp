/*
 * Tests the SCT machinery of QZ_SATA against a simulated drive: the key-sector write, the status
 * wait in Check_For_SCT_Response, TestUnitReady, and whole vendor commands through RunSctCommand.
 * The SctTest fixture puts a drive at node 0 that echoes ACTION/FUNCTION once a key sector names
 * them. Status overrides then make chosen reads mismatch, stay busy or report other codes. Each
 * test counts the status reads in the drive's journal and the one-second sleeps recorded by the
 * fixture's clock, since the wait's attempt and busy limits show up only in those counts. The
 * vendor-command tests also check the key sector's byte layout, multi-sector and padded data,
 * failure codes, and the wiping of sensitive records.
 */
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "drive/QZ_SATA.h"

namespace {

constexpr uint16_t ACTION = 0xC000;
constexpr uint16_t FUNCTION = 0;

// Status reads the drive received (SMART READ LOG E0h).
size_t StatusReads(const sim::SimulatedDrive& drive)
{
    size_t reads = 0;
    for (const sim::JournalEntry& e : drive.journal())
        if (e.ata.command == 0xB0 && e.ata.feature == 0xD5 && e.ata.lbaLow == 0xE0)
            ++reads;
    return reads;
}

// Status reads in a row, each override for its number of reads.
sim::StatusOverride Reads(int reads, std::optional<uint16_t> extended, std::optional<uint8_t> state = std::nullopt)
{
    // reads -1 applies the override to every read from then on (see Forever); an empty extended
    // status or state leaves that field as the drive reports it.
    sim::StatusOverride o;
    o.reads = reads;
    o.extendedStatus = extended;
    o.deviceState = state;
    return o;
}

// 0xFFFF reads count as busy: the wait goes on past its retries until the busy limit, and a wait
// that ends on that limit returns 0xFFFF.
constexpr uint16_t BUSY = 0xFFFF;

// Writes the command sector of ACTION/FUNCTION so the drive echoes its codes.
void SendKeySector(QZ_SATA& sata, uint16_t action = ACTION, uint16_t function = FUNCTION)
{
    // The record comes back through raw and is wrapped in a unique_ptr, so it is released when the
    // helper returns, even when the ASSERT below fails.
    AtaCommand* raw = nullptr;
    sata.Build_SCT_Command_Write(&raw, "Key", true);
    std::unique_ptr<AtaCommand> record(raw);
    // Action and function are stored little-endian in the first four bytes; 0xC000 becomes 00h
    // C0h.
    record->data[0] = static_cast<uint8_t>(action);
    record->data[1] = static_cast<uint8_t>(action >> 8);
    record->data[2] = static_cast<uint8_t>(function);
    record->data[3] = static_cast<uint8_t>(function >> 8);
    // An ASSERT in a void helper returns only from this helper; the calling test carries on.
    ASSERT_EQ(sata.Send_ATA_Command(record.get()), 0u);
}

class SctTest : public SimulatedDrivesTest {
protected:
    // Every SctTest gets a drive at node 0 (reached by sata as /dev/sg0) that knows
    // ACTION/FUNCTION with a default VendorAction.
    void SetUp() override
    {
        SimulatedDrivesTest::SetUp();
        drive = &bed.addDrive(0);
        drive->setVendorAction(ACTION, FUNCTION, sim::VendorAction{});
    }

    // matched and status are what Check_For_SCT_Response gave. statusReads and sleeps cover only
    // the wait, because the journal and the sleep list are cleared after the key sector.
    struct WaitOutcome {
        bool matched;
        uint32_t status;
        size_t statusReads;
        size_t sleeps;
        std::string printed;
    };

    // A status wait for ACTION on another drive (one per case of a table),
    // whose status reads answer with the overrides, then with the truth.
    WaitOutcome WaitOnAnotherDrive(int node, const std::vector<sim::StatusOverride>& reads, int32_t retries,
                                   uint16_t expected)
    {
        // A fresh node per call keeps each case's overrides and journal apart from the other cases
        // and from node 0.
        sim::SimulatedDrive& other = bed.addDrive(node);
        other.setVendorAction(ACTION, FUNCTION, sim::VendorAction{});
        QZ_SATA otherSata(sim::SimTestbed::nodePath(node).c_str());
        SendKeySector(otherSata);
        // Overrides are queued in order, so the list is the drive's answer sequence before it
        // falls back to matching reads.
        for (const sim::StatusOverride& o : reads)
            other.overrideStatus(o);
        other.clearJournal();
        clock.sleeps.clear();
        WaitOutcome outcome{};
        // The wait never produces 99 in these cases, so a status left unwritten would show.
        outcome.status = 99;
        StdoutCapture out;
        outcome.matched = otherSata.Check_For_SCT_Response(retries, ACTION, FUNCTION, expected, &outcome.status);
        outcome.printed = out.finish();
        outcome.statusReads = StatusReads(other);
        outcome.sleeps = clock.sleeps.size();
        return outcome;
    }

    sim::SimulatedDrive* drive = nullptr;
    QZ_SATA sata{"/dev/sg0"};
};

}  // namespace

TEST_F(SctTest, FirstMatchingReadEndsTheWaitAfterOneSecond)
{
    SendKeySector(sata);
    drive->clearJournal();
    uint32_t status = 99;
    // The first read matches: the wait returns true after one read and one one-second sleep, with
    // status 0.
    EXPECT_TRUE(sata.Check_For_SCT_Response(8, ACTION, FUNCTION, 0, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(StatusReads(*drive), 1u);
    EXPECT_EQ(clock.sleeps, std::vector<unsigned>{1});
}

TEST_F(SctTest, StatusReadsAreLabelledWithTheirAttempt)
{
    SendKeySector(sata);
    sim::StatusOverride state1;
    state1.deviceState = 1;
    state1.reads = 2;
    // Reads 1 and 2 report device state 1, so the match comes on read 3, labelled Attempt #3;
    // labels count from 1.
    drive->overrideStatus(state1);
    uint32_t status = 0;
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_TRUE(sata.Check_For_SCT_Response(8, ACTION, FUNCTION, 0, &status));
    const std::string printed = out.finish();
    EXPECT_THAT(printed, testing::HasSubstr("Check SMART Status - Attempt #1 (Before Send)"));
    EXPECT_THAT(printed, testing::HasSubstr("Check SMART Status - Attempt #3 (After Return)"));
}

struct MismatchCase {
    const char* name;
    sim::StatusOverride override;
};

// A status override for every read from now on, with the fields that set fills.
template <typename Set>
sim::StatusOverride Forever(Set set)
{
    // reads -1 makes the override cover every later read.
    sim::StatusOverride o;
    o.reads = -1;
    set(o);
    return o;
}

void PrintTo(const MismatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class SctMismatch : public SctTest, public testing::WithParamInterface<MismatchCase> {};

// Any difference in format, device state or echoed codes is a non-matching
// read; retries 8 give nine reads and a status of 0, which callers must not
// take for success.
TEST_P(SctMismatch, RetriesRunOutAfterNineReads)
{
    SendKeySector(sata);
    drive->overrideStatus(GetParam().override);
    drive->clearJournal();
    uint32_t status = 99;
    StdoutCapture out;
    // retries 8 gives 9 reads and 8 sleeps: a failed wait sleeps once fewer than it reads.
    EXPECT_FALSE(sata.Check_For_SCT_Response(8, ACTION, FUNCTION, 0, &status));
    EXPECT_EQ(out.finish(), "") << "the report is printed under the debug bit only";
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(StatusReads(*drive), 9u);
    EXPECT_EQ(clock.sleeps.size(), 8u);
    // SctWaitFailureCode maps the 0 status of a run-out wait to QZ_SATA_TIMEOUT_ERROR.
    EXPECT_EQ(SctWaitFailureCode(status), QZ_SATA_TIMEOUT_ERROR);
}

// FollowingWord sets formatVersion 0x0103, whose low byte is 3, yet it still mismatches: the
// version is compared as a whole word.
INSTANTIATE_TEST_SUITE_P(
    Fields, SctMismatch,
    testing::Values(MismatchCase{"DeviceState", Forever([](sim::StatusOverride& o) { o.deviceState = 1; })},
                    MismatchCase{"FormatVersion", Forever([](sim::StatusOverride& o) { o.formatVersion = 2; })},
                    MismatchCase{"FollowingWord", Forever([](sim::StatusOverride& o) { o.formatVersion = 0x0103; })},
                    MismatchCase{"ActionEcho", Forever([](sim::StatusOverride& o) { o.action = 0xC001; })},
                    MismatchCase{"FunctionEcho", Forever([](sim::StatusOverride& o) { o.function = 1; })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SctTest, MismatchingStatusIsReturnedWithTheReportUnderDebug)
{
    SendKeySector(sata);
    drive->overrideStatus(Forever([](sim::StatusOverride& o) { o.deviceState = 2; o.extendedStatus = 0xC00B; }));
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE | DEBUG_CORE_TRACE);
    // This scope replaces the value set just above, so only DEBUG_COMMAND_TRACE is on during the
    // wait.
    ScopedValue<uint32_t> quietDumps(DebugFlags, DEBUG_COMMAND_TRACE);
    uint32_t status = 0;
    StdoutCapture out;
    // With 1 retry, the expected function 0x0102 never matches the echoed 0. The report prints
    // what was read back (state 2, function 0x0000, status 0xC00B), and SctWaitFailureCode passes
    // a nonzero status through unchanged.
    EXPECT_FALSE(sata.Check_For_SCT_Response(1, ACTION, 0x0102, 0, &status));
    EXPECT_EQ(status, 0xC00Bu);
    EXPECT_EQ(SctWaitFailureCode(status), 0xC00Bu);
    const std::string rule(70, '-');
    const std::string report = "Check_For_SCT_Response:: ERROR: Ran out of retries while waiting for a SCT response.\n" +
                               rule + "\n" + "  Device State: 2           \n" + "   Action Code: 0xc000   \n" +
                               " Function Code: 0x0000   \n" + "   Exit Status: 0xc00b   \n" +
                               "         ERROR: Ran out of retries!   \n" + rule + "\n";
    EXPECT_THAT(out.finish(), testing::EndsWith(report));
}

TEST_F(SctTest, LongBusyPhaseThenMismatchEndsAtOnce)
{
    SendKeySector(sata);
    // 200 busy reads exceed the 120 retries without ending the wait. The first non-busy read,
    // status 1, ends it at once because the attempts are used up, giving 201 reads.
    drive->setBusyReads(200);
    drive->overrideStatus(Forever([](sim::StatusOverride& o) { o.extendedStatus = 0x0001; }));
    drive->clearJournal();
    uint32_t status = 0;
    EXPECT_FALSE(sata.Check_For_SCT_Response(120, ACTION, FUNCTION, 0, &status));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(StatusReads(*drive), 201u);
}

TEST_F(SctTest, BusyPhaseThenMatchSucceeds)
{
    SendKeySector(sata);
    // 30 busy reads, more than the 8 retries, followed by a matching read: the wait still
    // succeeds.
    drive->setBusyReads(30);
    uint32_t status = 5;
    EXPECT_TRUE(sata.Check_For_SCT_Response(8, ACTION, FUNCTION, 0, &status));
    EXPECT_EQ(status, 0u);
}

TEST_F(SctTest, DriveThatStaysBusyTimesOutAfter900Polls)
{
    SendKeySector(sata);
    // A drive busy longer than the limit: the wait gives up on read 901, prints the 900-second
    // line and returns the busy status 0xFFFF.
    drive->setBusyReads(100000);
    drive->clearJournal();
    uint32_t status = 0;
    StdoutCapture out;
    EXPECT_FALSE(sata.Check_For_SCT_Response(8, ACTION, FUNCTION, 0, &status));
    EXPECT_EQ(out.finish(), "Task running in background timed out after 900 seconds.\n");
    EXPECT_EQ(status, 0xFFFFu);
    EXPECT_EQ(StatusReads(*drive), 901u);
}

// Busy reads count as attempts but never end the wait before the 901st; the
// busy count is not reset by the reads between them.
TEST_F(SctTest, BusyAndOtherReadsInterleaved)
{
    struct Case {
        const char* name;
        int32_t retries;
        std::vector<sim::StatusOverride> reads;  // then matching reads
        bool matched;
        uint32_t status;
        size_t statusReads;
    };
    // Case one: four reads use up retries 3 and end on C00Bh. Case three: five busy reads past
    // retries 2, then a match on read 6. Case four: 450 busy reads, one mismatch, then busy reads
    // until 901 busy reads in all, which makes 902 reads.
    const Case cases[] = {
        {"busy reads count as attempts", 3,
         {Reads(1, BUSY), Reads(1, 0xC00B), Reads(1, BUSY), Reads(1, 0xC00B)}, false, 0xC00B, 4},
        {"a match within the attempts", 3, {Reads(1, BUSY), Reads(1, 0, 1), Reads(1, BUSY)}, true, 0, 4},
        {"busy reads beyond the retries go on", 2, {Reads(5, BUSY)}, true, 0, 6},
        {"the busy count runs on across other reads", 5000,
         {Reads(450, BUSY), Reads(1, 0, 1), Reads(-1, BUSY)}, false, BUSY, 902},
    };
    int node = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ++node starts at node 1, so no case reuses the fixture drive at node 0.
        const WaitOutcome outcome = WaitOnAnotherDrive(++node, c.reads, c.retries, 0);
        EXPECT_EQ(outcome.matched, c.matched);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.statusReads, c.statusReads);
        // A matched wait sleeps once per read; a failed one sleeps once fewer.
        EXPECT_EQ(outcome.sleeps, c.matched ? c.statusReads : c.statusReads - 1);
        EXPECT_EQ(outcome.printed, c.status == BUSY ? "Task running in background timed out after 900 seconds.\n" : "");
    }
}

// A command whose completion is a non-zero status waits for that status.
TEST_F(SctTest, NonZeroExpectedStatus)
{
    struct Case {
        const char* name;
        std::optional<uint16_t> reported;  // none: the drive reports 0
        uint16_t functionEcho;
        bool matched;
        uint32_t status;
        size_t statusReads;
    };
    // With 0xC057 expected, a reported 0 is a mismatch, so the wait runs out after 9 reads and
    // returns 0. A matching status that comes with function echo 7 still fails.
    const Case cases[] = {
        {"reported as expected", 0xC057, FUNCTION, true, 0, 1},
        {"success is not the expected status", std::nullopt, FUNCTION, false, 0, 9},
        {"another status", 0xC058, FUNCTION, false, 0xC058, 9},
        {"expected status for another function", 0xC057, 7, false, 0xC057, 9},
    };
    int node = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reads(-1, …) overrides every read, and function sets the echoed function code.
        sim::StatusOverride reads = Reads(-1, c.reported);
        reads.function = c.functionEcho;
        const WaitOutcome outcome = WaitOnAnotherDrive(++node, {reads}, 8, 0xC057);
        EXPECT_EQ(outcome.matched, c.matched);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.statusReads, c.statusReads);
    }
}

TEST_F(SctTest, FailedStatusReadEndsTheWaitAtOnce)
{
    // With the node gone, the first status read fails: its error code becomes the status, and the
    // wait ends before any sleep.
    bed.removeNode(0);
    uint32_t status = 0;
    EXPECT_FALSE(sata.Check_For_SCT_Response(8, ACTION, FUNCTION, 0, &status));
    EXPECT_EQ(status, QZ_SATA_DEVICE_NOT_PRESENT_ERROR);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(SctTest, TestUnitReadyAnswersOnFormatVersion3)
{
    // TestUnitReady returns true on the first read whose format version is 3, here read 1, after
    // one sleep.
    EXPECT_TRUE(sata.TestUnitReady(15));
    EXPECT_EQ(StatusReads(*drive), 1u);
    EXPECT_EQ(clock.sleeps, std::vector<unsigned>{1});
}

TEST_F(SctTest, TestUnitReadyIgnoresStateAndStatus)
{
    // State 5 and status 0xFFFF would fail or stall a Check_For_SCT_Response wait, yet
    // TestUnitReady accepts them, even with 0 attempts.
    drive->overrideStatus(Forever([](sim::StatusOverride& o) { o.deviceState = 5; o.extendedStatus = 0xFFFF; }));
    EXPECT_TRUE(sata.TestUnitReady(0));
}

TEST_F(SctTest, TestUnitReadyGivesUpAfterAttemptsPlusOneReads)
{
    drive->overrideStatus(Forever([](sim::StatusOverride& o) { o.formatVersion = 2; }));
    ScopedValue<uint32_t> debug(DebugFlags, 0);
    // 15 attempts give 16 reads.
    EXPECT_FALSE(sata.TestUnitReady(15));
    EXPECT_EQ(StatusReads(*drive), 16u);
    EXPECT_EQ(clock.sleeps.size(), 16u) << "every read is followed by a one-second wait";
}

TEST_F(SctTest, TestUnitReadyOnAMissingDrive)
{
    bed.removeNode(0);
    // Unlike Check_For_SCT_Response, a failed read does not end TestUnitReady: attempts 2 still
    // give 3 sleeps.
    EXPECT_FALSE(sata.TestUnitReady(2));
    EXPECT_EQ(clock.sleeps.size(), 3u);
}

TEST_F(SctTest, TestUnitReadyPrintsItsGiveUpLineUnderDebug)
{
    drive->overrideStatus(Forever([](sim::StatusOverride& o) { o.formatVersion = 0; }));
    sata.TestUnitReady(0);  // warm up: nothing printed without the debug bit
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_FALSE(sata.TestUnitReady(0));
    const std::string line = "TestUnitReady:: ERROR: Ran out of retries while waiting for the device: /dev/sg0 to "
                             "come online.\n";
    EXPECT_THAT(out.finish(), testing::EndsWith(line));
}

// A whole vendor command through SG_IO: key sector, status wait, data read.
TEST_F(SctTest, VendorCommandReadsItsDataBack)
{
    std::vector<uint8_t> reply(512);
    // Byte i is i*7 truncated to 8 bits, so any shift in the copied data shows.
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<uint8_t>(i * 7);
    sim::Sector seenKey{};
    // The handler keeps the key sector the drive received so its layout can be checked.
    drive->setVendorAction(0xC123, 4, {[&](const sim::Sector& key) {
                               seenKey = key;
                               return sim::SctResult{0, reply};
                           }});
    const uint8_t parameters[3] = {0xAA, 0xBB, 0xCC};
    uint8_t data[512] = {};
    SctCommand command;
    command.method = "Probe";
    command.requestLabel = "Probe Request";
    command.responseLabel = "Probe Response";
    command.action = 0xC123;
    command.function = 4;
    command.parameters = parameters;
    command.parameterLength = sizeof parameters;
    command.dataPhase = SctDataPhase::Read;
    command.data = data;
    command.dataLength = sizeof data;

    EXPECT_EQ(sata.RunSctCommand(command), 0u);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 512), reply);
    // Key layout: action 0xC123 as 23h C1h, function 4 as 04h 00h, and the parameters from byte 4
    // on, so 0xCC lands at byte 6 and byte 7 stays 0.
    EXPECT_EQ(seenKey[0], 0x23);
    EXPECT_EQ(seenKey[1], 0xC1);
    EXPECT_EQ(seenKey[2], 4);
    EXPECT_EQ(seenKey[3], 0);
    EXPECT_EQ(seenKey[4], 0xAA);
    EXPECT_EQ(seenKey[6], 0xCC);
    EXPECT_EQ(seenKey[7], 0);

    const auto journal = drive->journal();
    // Three requests in order: the key-sector write, one status read of log E0h (the first read
    // matched), and the data read of log E1h with feature D5h.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_TRUE(journal[0].keySector);
    EXPECT_EQ(journal[1].ata.lbaLow, 0xE0);
    EXPECT_EQ(journal[2].ata.lbaLow, 0xE1);
    EXPECT_EQ(journal[2].ata.feature, 0xD5);
}

TEST_F(SctTest, VendorCommandReadsSeveralSectorsIntoTheCallersBuffer)
{
    std::vector<uint8_t> reply(4 * 512);
    // Each of the four sectors holds its own number, 1 to 4, so a sector landing in the wrong
    // place shows.
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<uint8_t>(i / 512 + 1);
    drive->setVendorAction(0xC200, sim::ANY_FUNCTION, {[&](const sim::Sector&) { return sim::SctResult{0, reply}; }});
    std::vector<uint8_t> data(reply.size());
    SctCommand command;
    command.action = 0xC200;
    command.function = 9;
    command.dataPhase = SctDataPhase::Read;
    command.data = data.data();
    command.dataLength = static_cast<uint32_t>(data.size());
    EXPECT_EQ(sata.RunSctCommand(command), 0u);
    EXPECT_EQ(data, reply);
    // The data read asks for 2048 / 512 = 4 sectors.
    EXPECT_EQ(drive->journal().back().ata.count, 4);
}

TEST_F(SctTest, VendorCommandWritesItsData)
{
    std::vector<uint8_t> received;
    // No read handler is given; the write handler records the sector the drive got and answers
    // with status 0.
    drive->setVendorAction(0xC300, 1,
                           {nullptr, [&](const sim::Sector&, const std::vector<uint8_t>& data) {
                                received = data;
                                return uint16_t{0};
                            }});
    std::vector<uint8_t> data(100, 0x5A);
    SctCommand command;
    command.action = 0xC300;
    command.function = 1;
    command.dataPhase = SctDataPhase::Write;
    command.data = data.data();
    command.dataLength = static_cast<uint32_t>(data.size());
    EXPECT_EQ(sata.RunSctCommand(command), 0u);
    ASSERT_EQ(received.size(), 512u) << "one whole sector travels";
    EXPECT_EQ(std::vector<uint8_t>(received.begin(), received.begin() + 100), data);
    // The 100 data bytes are padded with zeros to a whole sector.
    EXPECT_EQ(received[100], 0);
}

TEST_F(SctTest, VendorCommandFailures)
{
    uint8_t data[512];
    SctCommand command;
    command.method = "Probe";
    command.action = 0xC777;  // unknown to the drive: exit status 0010h
    command.dataPhase = SctDataPhase::Read;
    command.data = data;
    command.dataLength = sizeof data;
    // The drive's exit status 0010h comes back as the result.
    EXPECT_EQ(sata.RunSctCommand(command), 0x0010u);

    // A wait that runs out with status 0 is a time-out, never success.
    drive->overrideStatus(Forever([](sim::StatusOverride& o) { o.deviceState = 1; }));
    command.action = ACTION;
    EXPECT_EQ(sata.RunSctCommand(command), QZ_SATA_TIMEOUT_ERROR);

    // A failed key-sector write ends the command with the transport's code and
    // its error line under the debug bit.
    bed.removeNode(0);
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    std::string failure;
    StdoutCapture out;
    // failure receives the command's error text; under the debug bit, the same line is printed
    // with the method name in front.
    EXPECT_EQ(sata.RunSctCommand(command, &failure), QZ_SATA_DEVICE_NOT_PRESENT_ERROR);
    EXPECT_EQ(failure, "Could not open target device: /dev/sg0\n");
    EXPECT_THAT(out.finish(), testing::HasSubstr("Probe:: ERROR: Could not open target device: /dev/sg0\n"));
}

// A sensitive command's record holds its parameters, then the data it moved
// through its own sector; it is wiped before it is released on every way out.
TEST_F(SctTest, SensitiveRecordIsWipedOnEveryPath)
{
    constexpr uint16_t SECRET_ACTION = 0xC321;
    std::vector<uint8_t> secret(32);
    for (size_t i = 0; i < secret.size(); ++i)
        secret[i] = static_cast<uint8_t>(0xC0 + i);
    std::vector<uint8_t> reply(secret);
    reply.resize(512, 0);
    drive->setVendorAction(SECRET_ACTION, 1,
                           {[&](const sim::Sector&) { return sim::SctResult{0, reply}; },
                            [](const sim::Sector&, const std::vector<uint8_t>&) { return uint16_t{0}; }});
    // The first SMART log write (D6h) to the key sector (E0h) or the data log (E1h) aborts.
    auto failing = [](uint8_t log) { return sim::SmartLogFault(0xD6, log, 0, sim::SenseSpec{0x0B}); };
    struct Case {
        const char* name;
        SctDataPhase phase;
        uint16_t action;
        std::optional<sim::Fault> fault;
        uint32_t result;
    };
    // Six ways out: three completed phases, a failed key-sector write, a drive refusing an unknown
    // action with 0010h, and a failed data write.
    const Case cases[] = {
        {"no data phase", SctDataPhase::None, SECRET_ACTION, std::nullopt, 0},
        {"data read", SctDataPhase::Read, SECRET_ACTION, std::nullopt, 0},
        {"data written", SctDataPhase::Write, SECRET_ACTION, std::nullopt, 0},
        {"key sector fails", SctDataPhase::Write, SECRET_ACTION, failing(0xE0),
         QZ_SG_DEVICE_CHECK_CONDITION_ERROR},
        {"drive refuses the action", SctDataPhase::Write, 0xC777, std::nullopt, 0x0010},
        {"data transfer fails", SctDataPhase::Write, SECRET_ACTION, failing(0xE1),
         QZ_SG_DEVICE_CHECK_CONDITION_ERROR},
    };
    for (const Case& c : cases) {
        if (c.fault)
            drive->injectFault(*c.fault);
        std::vector<uint8_t> data = c.phase == SctDataPhase::Read ? std::vector<uint8_t>(512) : secret;
        SctCommand command;
        command.action = c.action;
        command.function = 1;
        command.parameters = secret.data();
        command.parameterLength = secret.size();
        command.dataPhase = c.phase;
        command.data = data.data();
        command.dataLength = static_cast<uint32_t>(data.size());
        command.sensitive = true;
        WipeRecorder recorder;
        EXPECT_EQ(sata.RunSctCommand(command), c.result) << c.name;
        // Expects exactly one wipe of an AtaCommand-sized block that held the secret bytes,
        // whichever way the command ended.
        EXPECT_EQ(recorder.count(sizeof(AtaCommand), secret), 1u) << c.name;
    }
}

TEST_F(SctTest, VendorCommandRefusesBadDataShapes)
{
    std::vector<uint8_t> data(700);
    SctCommand command;
    command.action = ACTION;
    command.dataPhase = SctDataPhase::Read;
    command.data = data.data();
    command.dataLength = 700;  // more than a sector, not whole sectors
    drive->clearJournal();
    // Both shapes fail with the invalid-parameter code, and, as the empty journal shows, before
    // any request reaches the drive.
    EXPECT_EQ(sata.RunSctCommand(command), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
    command.dataLength = 512;
    command.data = nullptr;
    EXPECT_EQ(sata.RunSctCommand(command), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
    EXPECT_TRUE(drive->journal().empty());
}
