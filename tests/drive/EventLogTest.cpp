/*
 * Tests ReadEventLogEx against a simulated drive. The function reads a one-sector log header, then
 * reads the whole event log in READ LOG EXT batches of 128 pages, printing a progress line for
 * each batch. The tests check the returned bytes against each page's stamp, the registers and
 * sizes of every command in the drive's journal, and the console text captured around each call.
 * The failure cases inject aborts on the header or on one batch. They check that the caller's
 * buffer and length come back cleared and that reading stops at the failing command.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "drive/QZ_SATA.h"

using testing::HasSubstr;

namespace {

// 65536 pages of 512 bytes, the length ReadEventLogEx reports after a full read.
constexpr uint32_t LOG_LENGTH = 33554432;

// A READ LOG EXT of the event log starting at this page.
std::function<bool(const sim::AtaRegisters&)> BatchAt(uint32_t page)
{
    return [page](const sim::AtaRegisters& a) {
        // The page number is split across lbaMidExt (high byte) and lbaMid (low byte), so page 256
        // matches lbaMidExt 1 and lbaMid 0. Requiring count 0x80 picks only the batches and leaves
        // out the one-sector header read.
        return a.command == 0x2F && a.count == 0x80 && (uint32_t(a.lbaMidExt) << 8 | a.lbaMid) == page;
    };
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Restarting one character past each hit counts overlapping matches, so "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace

TEST_F(SimulatedDrivesTest, ReadEventLogExReadsAllPagesIn128PageCommands)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    std::unique_ptr<uint8_t[]> data;
    // Nonzero on entry so the check below shows that the length is overwritten, not kept.
    uint32_t length = 1;
    StdoutCapture out;
    ASSERT_EQ(sata.ReadEventLogEx(data, length), 0u);
    const std::string printed = out.finish();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, LOG_LENGTH);

    // One progress line per batch, each overwriting the one before.
    std::string expected = "\n";
    for (int first = 0; first < 65536; first += 128)
        expected += "\r     Extracting event log pages [" + std::to_string(first) + "-" + std::to_string(first + 128) +
                    "] of 65536 total pages";
    expected += ".... Done\n\n";
    EXPECT_EQ(printed, expected);

    for (uint32_t page = 0; page < 65536; ++page) {
        const sim::Sector stamp = sim::EventLogPage(page);
        ASSERT_EQ(memcmp(data.get() + size_t{page} * 512, stamp.data(), 512), 0) << "page " << page;
    }

    const auto journal = drive.journal();
    ASSERT_EQ(journal.size(), 513u) << "the header and 512 batches";
    for (size_t i = 0; i < journal.size(); ++i) {
        const sim::JournalEntry& e = journal[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.ata.opcode, 0x85);
        EXPECT_EQ(e.ata.protocolByte, 0x09);
        EXPECT_EQ(e.ata.transferByte, 0x2E);
        EXPECT_EQ(e.ata.command, 0x2F);
        EXPECT_EQ(e.ata.lbaLow, 0xFB);
        EXPECT_EQ(e.ata.countExt, 0);
        EXPECT_EQ(e.request.timeout, 15000u);
        EXPECT_EQ(e.request.mxSbLen, 32);
        // Entry 0 is the header read of page 0. Entry i after it reads 128 pages from (i - 1) *
        // 128, so entry 3 starts at page 256.
        const uint32_t page = i == 0 ? 0 : uint32_t(i - 1) * 128;
        EXPECT_EQ(e.ata.lbaMid, page & 0xFF);
        EXPECT_EQ(e.ata.lbaMidExt, page >> 8);
        EXPECT_EQ(e.ata.count, i == 0 ? 1 : 0x80);
        EXPECT_EQ(e.request.dxferLen, i == 0 ? 512u : 65536u);
    }
    // The last of the 512 batches starts at 511 * 128 = 65408 = 0xFF80.
    EXPECT_EQ(journal.back().ata.lbaMid, 0x80);
    EXPECT_EQ(journal.back().ata.lbaMidExt, 0xFF);
}

TEST_F(SimulatedDrivesTest, ReadEventLogExWhenTheHeaderCannotBeRead)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    // Two aborted commands: the first call below uses one on its header read, and the debug-mode
    // call later uses the other. A journal of one entry shows that the header read is not retried.
    drive.injectFault(AbortedCommands(2));
    QZ_SATA sata("/dev/sg0");
    // A non-null buffer and a nonzero length going in show that failure resets both.
    std::unique_ptr<uint8_t[]> data(new uint8_t[1]);
    uint32_t length = 7;
    const std::string message =
        "ReadEventLogEx:: Could not read the log header.  ERROR: Device IOCTL could not be properly executed.  \n "
        "Sense Key: Command aborted\n";
    {
        StdoutCapture out;
        EXPECT_EQ(sata.ReadEventLogEx(data, length), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
        const std::string printed = out.finish();
        EXPECT_THAT(printed, testing::StartsWith(message));
        EXPECT_THAT(printed, testing::EndsWith("\n\n\n\n\n"));
        EXPECT_EQ(Occurrences(printed, "Could not read the log header"), 1u);
    }
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(drive.journal().size(), 1u);

    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    sata.ReadEventLogEx(data, length);
    EXPECT_EQ(Occurrences(out.finish(), message), 2u) << "once more in debug mode";
}

TEST_F(SimulatedDrivesTest, ReadEventLogExDiscardsEverythingWhenABatchFails)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    // Only the third batch, at page 256, is aborted, so the batches at 0 and 128 succeed first.
    drive.injectFault(AbortedCommands(1, BatchAt(256)));
    QZ_SATA sata("/dev/sg0");
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_EQ(sata.ReadEventLogEx(data, length), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    const std::string printed = out.finish();
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(drive.journal().size(), 4u) << "the header and the batches at 0, 128 and 256";

    const std::string tildes(57, '~');
    // Under command tracing, the header values are printed between two rules of 57 tildes.
    EXPECT_THAT(printed, HasSubstr(tildes + "\n    FullLogSize: 65536 (0x00010000)\n  LogDataLength: 33554432 "
                                            "(0x02000000)\n" +
                                   tildes + "\n"));
    EXPECT_THAT(printed, HasSubstr("\n\nGetting Event Log pages 256-384 of 65536 total pages  (Before Send) START:"));
    EXPECT_THAT(printed, HasSubstr("\r     Extracting event log pages [256-384] of 65536 total pages"));
    EXPECT_THAT(printed, HasSubstr("ReadEventLogEx:: ERROR: Device IOCTL could not be properly executed."));
    // Reading stops at the failing batch: there is no progress line for the next batch and no
    // closing Done.
    EXPECT_THAT(printed, testing::Not(HasSubstr("[384-512]")));
    EXPECT_THAT(printed, testing::Not(HasSubstr(".... Done")));
}

TEST_F(SimulatedDrivesTest, ReadEventLogExOfAShorterLogFails)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setEventLogPages(1000);  // the size is fixed, not read from the drive
    QZ_SATA sata("/dev/sg0");
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;
    StdoutCapture quiet;
    EXPECT_EQ(sata.ReadEventLogEx(data, length), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    EXPECT_EQ(data, nullptr);
    // The batches at 0, 128, ..., 896 make eight. The one at 896 would need pages up to 1023 and
    // fails, so no further batch is sent.
    EXPECT_EQ(drive.journal().size(), 1u + 8u) << "the batch at 896 runs past page 999";
}
