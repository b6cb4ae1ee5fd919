/*
 * Exercises QZ_SATA's device-control commands against a simulated drive whose journal records each
 * SCSI generic request. The commands covered are device reset, standby, trusted send and receive,
 * and SMART log read and write. Each test calls a method on a QZ_SATA opened on /dev/sg0, next to
 * drive 0 of the test bed. It then checks the journaled request (command block, direction, length,
 * timeout, data) or what reached the caller (return code, buffer, error text, stdout). Injected
 * faults drive the failure paths, and a QZ_SATA on /dev/sg9, where no drive was added, is expected
 * to report the device as not present.
 */
#include <scsi/sg.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "drive/QZ_SATA.h"

namespace {

using Block = std::array<uint8_t, 12>;

class DeviceControlTest : public SimulatedDrivesTest {
protected:
    // Declared before sata, so members initialize in this order and the drive is added to the bed
    // before the QZ_SATA object is constructed.
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata{"/dev/sg0"};
};

// Copies the first 12 command-block bytes so a whole block compares as one array; the request's
// cdb must hold at least 12 bytes, and bytes past the twelfth are never compared.
Block FirstTwelve(const sim::SgRequest& request)
{
    Block block;
    std::copy(request.cdb.begin(), request.cdb.begin() + 12, block.begin());
    return block;
}

}  // namespace

TEST_F(DeviceControlTest, EachCommandBlockAsTheDriveReceivesIt)
{
    // Sized for 300 sectors of 512 bytes, the largest transfer in the table, so every case can
    // pass this same buffer.
    std::vector<uint8_t> buffer(300 * 512, 0x11);
    std::vector<uint8_t> log;
    std::string error;
    // The log write and read succeed only for logs the drive holds; an unset log fails with a
    // check condition, as the FailedLogRead test expects.
    drive.setSmartLog(0xF8, std::vector<uint8_t>(3 * 512, 0));
    drive.setSmartLog(0x90, std::vector<uint8_t>(2 * 512, 0));

    struct Case {
        const char* name;
        std::function<uint32_t()> call;
        Block block;
        int direction;
        uint32_t length;
        uint32_t timeout;
    };
    // Expected lengths are blocks or sectors times 512: 2 blocks give 1024 and 300 give 153600.
    // The TRUSTED timeouts fit 2000 plus 200 per block, from 2000 at 0 blocks to 62000 at 300.
    const Case cases[] = {
        {"DEVICE RESET", [&] { return sata.DeviceReset(); },
         {0xA1, 0x08, 0x2E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00}, SG_DXFER_FROM_DEV, 512, 60000},
        {"STANDBY IMMEDIATE", [&] { return sata.StandbyNow(); },
         {0xA1, 0x06, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00}, SG_DXFER_NONE, 0, 30000},
        {"TRUSTED SEND of 1 block", [&] { return sata.TCG('^', buffer.data(), buffer.size(), 1); },
         {0xA1, 0x0A, 0x26, 0x01, 0x01, 0x00, 0xEF, 0xBE, 0x00, 0x5E, 0x00, 0x00}, SG_DXFER_TO_DEV, 512, 2200},
        {"TRUSTED RECEIVE of 2 blocks", [&] { return sata.TCG('\\', buffer.data(), buffer.size(), 2); },
         {0xA1, 0x08, 0x2E, 0x01, 0x02, 0x00, 0xEF, 0xBE, 0x00, 0x5C, 0x00, 0x00}, SG_DXFER_FROM_DEV, 1024, 2400},
        {"TRUSTED SEND of 0 blocks", [&] { return sata.TCG('^', nullptr, 0, 0); },
         {0xA1, 0x0A, 0x26, 0x01, 0x00, 0x00, 0xEF, 0xBE, 0x00, 0x5E, 0x00, 0x00}, SG_DXFER_TO_DEV, 0, 2000},
        {"TRUSTED RECEIVE of 300 blocks", [&] { return sata.TCG('R', buffer.data(), buffer.size(), 300); },
         {0xA1, 0x08, 0x2E, 0x01, 0x2C, 0x01, 0xEF, 0xBE, 0x00, 0x5C, 0x00, 0x00}, SG_DXFER_FROM_DEV, 153600, 62000},
        {"SMART WRITE LOG F8h, 3 sectors",
         [&] { return sata.WriteSMARTLog(0xF8, 512, 3, buffer.data(), buffer.size(), error); },
         {0xA1, 0x0A, 0x26, 0xD6, 0x03, 0xF8, 0x4F, 0xC2, 0x00, 0xB0, 0x00, 0x00}, SG_DXFER_TO_DEV, 1536, 5000},
        {"SMART READ LOG 90h, 2 sectors", [&] { return sata.ReadSMARTLog(0x90, 512, 2, log, error); },
         {0xA1, 0x08, 0x2E, 0xD5, 0x02, 0x90, 0x4F, 0xC2, 0x00, 0xB0, 0x00, 0x00}, SG_DXFER_FROM_DEV, 1024, 5000},
    };
    for (const Case& c : cases) {
        // Clearing first leaves the case's own request as the only journal entry, so journal[0] is
        // that request.
        drive.clearJournal();
        EXPECT_EQ(c.call(), 0u) << c.name;
        const auto journal = drive.journal();
        // ASSERT, not EXPECT: a wrong count ends the whole test and skips later cases rather than
        // reading journal[0] from an empty or mixed journal.
        ASSERT_EQ(journal.size(), 1u) << c.name;
        const sim::SgRequest& request = journal[0].request;
        EXPECT_EQ(FirstTwelve(request), c.block) << c.name;
        // Each request goes out as a 16-byte command, though only the first 12 bytes are compared.
        EXPECT_EQ(request.cmdLen, 16) << c.name;
        EXPECT_EQ(request.direction, c.direction) << c.name;
        EXPECT_EQ(request.dxferLen, c.length) << c.name;
        EXPECT_EQ(request.timeout, c.timeout) << c.name;
    }
}

TEST_F(DeviceControlTest, TrustedDataTravelsThroughTheCallersBuffer)
{
    // Bytes are i*7 truncated to 8 bits, so i=37 gives 259 and stores 3; a shifted or partial
    // payload would not match.
    std::vector<uint8_t> sent(1024);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(sata.TCG('^', sent.data(), sent.size(), 2), 0u);
    // back() is the trusted send just made; its data out must equal the caller's buffer byte for
    // byte.
    EXPECT_EQ(drive.journal().back().dataOut, sent);

    const std::vector<uint8_t> reply = {'T', 'C', 'G', 0x01, 0x02};
    drive.setTrustedReceiveData(reply);
    // Prefilled with 0xEE; the expected value says the 507 bytes past the 5-byte reply come back
    // as zero, so the whole 512-byte block is written.
    std::vector<uint8_t> received(512, 0xEE);
    EXPECT_EQ(sata.TCG('\\', received.data(), received.size(), 1), 0u);
    std::vector<uint8_t> expected(512, 0);
    std::copy(reply.begin(), reply.end(), expected.begin());
    EXPECT_EQ(received, expected);
}

TEST_F(DeviceControlTest, SmartLogsRoundTripWithExactSizes)
{
    std::vector<uint8_t> page(2 * 512);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i ^ 0x5A);
    std::string error;
    EXPECT_EQ(sata.WriteSMARTLog(0x81, 512, 2, page.data(), page.size(), error), 0u);
    // The stored log is dereferenced unchecked and cut to the 1024 written bytes before comparing.
    std::vector<uint8_t> stored = *drive.smartLog(0x81);
    stored.resize(page.size());
    EXPECT_EQ(stored, page);

    // Starting at 5000 bytes of 0xFF, the read must shrink the vector to 2 x 512 and overwrite
    // every remaining byte.
    std::vector<uint8_t> read(5000, 0xFF);
    EXPECT_EQ(sata.ReadSMARTLog(0x81, 512, 2, read, error), 0u);
    EXPECT_EQ(read, page) << "exactly 1024 bytes, whatever the vector held before";
    EXPECT_EQ(error, "");
}

TEST_F(DeviceControlTest, FailedLogReadKeepsTheSizeAndGivesTheErrorText)
{
    std::vector<uint8_t> read;
    std::string error;
    // Captures stdout across both failing calls so the last check can prove neither printed
    // anything.
    StdoutCapture quiet;
    EXPECT_EQ(sata.ReadSMARTLog(0x30, 512, 2, read, error), QZ_SG_DEVICE_CHECK_CONDITION_ERROR) << "no such log";
    // Even on failure the vector is resized to the requested 2 x 512 = 1024 bytes.
    EXPECT_EQ(read.size(), 1024u);
    EXPECT_THAT(error, testing::StartsWith("Device IOCTL could not be properly executed.  \n Sense Key: Command "
                                           "aborted\n"));

    // One sector past the 16 named in the message; the result is a check condition from the drive,
    // not QZ_SATA's invalid-parameter code.
    std::vector<uint8_t> pages(17 * 512);
    error.clear();
    EXPECT_EQ(sata.WriteSMARTLog(0x80, 512, 17, pages.data(), pages.size(), error), QZ_SG_DEVICE_CHECK_CONDITION_ERROR)
        << "beyond the log's 16 sectors";
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(quiet.finish(), "") << "the log methods print nothing";
}

// A read that fails hands back exactly the transfer's 1024 bytes: what the
// drive moved before failing and zeros after it, never what the vector held.
TEST_F(DeviceControlTest, FailedLogReadHandsBackOnlyWhatTheTransferDelivered)
{
    std::vector<uint8_t> log(2 * 512);
    for (size_t i = 0; i < log.size(); ++i)
        log[i] = static_cast<uint8_t>(i % 251 + 1);
    drive.setSmartLog(0x81, log);
    // With 700 moved, the expected read keeps log bytes 0 to 699 followed by 324 zeros, and resid
    // is 1024 - 700 = 324; with 0 moved it is all zeros.
    for (size_t moved : {size_t{0}, size_t{700}}) {
        sim::Fault fault = sim::SmartLogFault(0xD5, 0x81, 0, sim::SenseSpec{0x0B, 0, 0});
        fault.dataInMoved = moved;
        drive.injectFault(fault);
        std::vector<uint8_t> read(5000, 0xFF);
        std::string error;
        EXPECT_EQ(sata.ReadSMARTLog(0x81, 512, 2, read, error), QZ_SG_DEVICE_CHECK_CONDITION_ERROR) << moved;
        std::vector<uint8_t> expected(1024, 0);
        std::copy_n(log.begin(), moved, expected.begin());
        EXPECT_EQ(read, expected) << moved;
        EXPECT_EQ(drive.journal().back().reply.resid, 1024 - moved);
        EXPECT_THAT(error, testing::HasSubstr(" Sense Key: Command aborted\n"));
    }
}

TEST_F(DeviceControlTest, CountsThatDoNotFitTheirRegistersAreRefusedUnsent)
{
    // 256 x 512 + 512 bytes, enough that the WRITE LOG cases are refused by their counts, not the
    // buffer size.
    std::vector<uint8_t> big(256 * 512 + 512);
    // Preset so the last check shows refused calls leave the error text alone.
    std::string error = "untouched";
    std::vector<uint8_t> vector(7, 0x42);
    struct Case {
        const char* name;
        std::function<uint32_t()> call;
    };
    // Each case breaks one limit: 65536 blocks or 256 sectors exceed the allowed counts, 511 or
    // 1023 bytes fall short of count x 512, a null buffer, zero count or zero sector size is
    // refused, and 0x80000000 x 2 = 2^32 bytes does not fit 32 bits.
    const Case cases[] = {
        {"TRUSTED of 65536 blocks", [&] { return sata.TCG('^', big.data(), size_t{65536} * 512, 0x10000); }},
        {"TRUSTED buffer one block short", [&] { return sata.TCG('\\', big.data(), 511, 1); }},
        {"TRUSTED without a buffer", [&] { return sata.TCG('^', nullptr, 512, 1); }},
        {"WRITE LOG of 0 sectors", [&] { return sata.WriteSMARTLog(0x80, 512, 0, big.data(), big.size(), error); }},
        {"WRITE LOG of 256 sectors",
         [&] { return sata.WriteSMARTLog(0x80, 512, 256, big.data(), big.size(), error); }},
        {"WRITE LOG buffer too small", [&] { return sata.WriteSMARTLog(0x80, 512, 2, big.data(), 1023, error); }},
        {"WRITE LOG of sectors of 0 bytes",
         [&] { return sata.WriteSMARTLog(0x80, 0, 1, big.data(), big.size(), error); }},
        {"READ LOG of 0 sectors", [&] { return sata.ReadSMARTLog(0x80, 512, 0, vector, error); }},
        {"READ LOG of 256 sectors", [&] { return sata.ReadSMARTLog(0x80, 512, 256, vector, error); }},
        {"READ LOG beyond 4 GiB", [&] { return sata.ReadSMARTLog(0x80, 0x80000000u, 2, vector, error); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR) << c.name;
    // None of the ten calls reached the drive, and the vector kept its 7 bytes of 0x42, so refusal
    // comes before any resize.
    EXPECT_TRUE(drive.journal().empty());
    EXPECT_EQ(vector, std::vector<uint8_t>(7, 0x42));
    EXPECT_EQ(error, "untouched");
}

TEST_F(DeviceControlTest, TrustedSendPayloadIsNotShownInDumps)
{
    std::vector<uint8_t> secret(512, 0xA7);
    // With DebugFlags set to DEBUG_COMMAND_TRACE the send is dumped before it goes out, but the
    // payload shows only as a redaction line.
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_EQ(sata.TCG('^', secret.data(), secret.size(), 1), 0u);
    const std::string printed = out.finish();
    EXPECT_THAT(printed, testing::HasSubstr("TCG Trusted Send (Before Send)"));
    EXPECT_THAT(printed, testing::HasSubstr("<512 bytes redacted: the buffer holds a password or key>"));
    // A hex dump of the 0xA7 payload would contain "A7 A7", so its absence shows no payload bytes
    // were printed.
    EXPECT_THAT(printed, testing::Not(testing::HasSubstr("A7 A7")));
}

TEST_F(DeviceControlTest, FailureLinesOnlyUnderTheDebugBit)
{
    // No drive was added for /dev/sg9, so each call is expected to return
    // QZ_SATA_DEVICE_NOT_PRESENT_ERROR.
    QZ_SATA missing("/dev/sg9");
    uint8_t block[512] = {};
    struct Case {
        const char* line;
        std::function<uint32_t()> call;
    };
    const Case cases[] = {
        {"DeviceReset:: ERROR: Could not open target device: /dev/sg9\n\n", [&] { return missing.DeviceReset(); }},
        {"StandbyNow:: ERROR: Could not open target device: /dev/sg9\n\n", [&] { return missing.StandbyNow(); }},
        {"TCG: ERROR: Could not open target device: /dev/sg9\n\n",
         [&] { return missing.TCG('^', block, sizeof block, 1); }},
    };
    for (const Case& c : cases) {
        {
            StdoutCapture quiet;
            EXPECT_EQ(c.call(), QZ_SATA_DEVICE_NOT_PRESENT_ERROR) << c.line;
            EXPECT_EQ(quiet.finish(), "") << c.line;
        }
        // The same call with the trace bit set must end its output with a line naming the method
        // and device, then a blank line.
        ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
        StdoutCapture out;
        c.call();
        EXPECT_THAT(out.finish(), testing::EndsWith(c.line));
    }
}

TEST_F(DeviceControlTest, ATransportFailureIsReturnedUnchanged)
{
    // With hostStatus 1 the test expects StandbyNow to return 0x12000001; with errno EIO,
    // DeviceReset returns EIO itself.
    sim::Fault fault;
    fault.hostStatus = 1;
    drive.injectFault(fault);
    EXPECT_EQ(sata.StandbyNow(), 0x12000001u);
    // The same fault object is reused, and clearing hostStatus leaves the errno as its only
    // failure.
    fault.hostStatus = 0;
    fault.errnoValue = EIO;
    drive.injectFault(fault);
    StdoutCapture out;  // the 12-byte path always prints a failed request
    EXPECT_EQ(sata.DeviceReset(), static_cast<uint32_t>(EIO));
}
