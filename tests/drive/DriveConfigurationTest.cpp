/*
 * Tests QZ_SATA's reading and writing of the 3584 bytes of drive configuration data (seven
 * sectors), and TransferCDUs, which moves that data between a drive and a file. A read sends SCT
 * action C008h function 0, waits on status and reads all seven sectors into the caller's buffer,
 * which is zeroed on failure. A write sends function 1, waits, writes sectors one to six from the
 * caller's pointer, then polls status until the drive answers. TransferCDUs adds the file side:
 * owner-only files, refusal of links, folders and files of the wrong size, and the object's key
 * written into a file that has none. Each test works in its own temporary folder and checks the
 * journal's steps and stdout.
 */
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "VendorCommandTestSupport.h"
#include "drive/QZ_SATA.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Tilde rules that frame TransferCDUs's messages: 94 wide for successes and a refused write-back,
// 72 wide for a failed drive read and for file errors.
const std::string kRule72 = std::string(72, '~') + "\n";
const std::string kRule94 = std::string(94, '~') + "\n";

// Configuration data with a recognisable key at bytes 1560-1575.
std::vector<uint8_t> ConfigData(uint8_t seed)
{
    std::vector<uint8_t> data(3584);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 3 + seed);
    for (size_t i = 0; i < 16; ++i)
        data[1560 + i] = static_cast<uint8_t>(0xA0 + i);
    return data;
}

class DriveConfigurationTest : public OneDriveTest {
protected:
    // mkdtemp replaces the XXXXXX in the string's own buffer, so dir holds the folder that was
    // actually created; an ASSERT failure here aborts the test.
    void SetUp() override
    {
        OneDriveTest::SetUp();
        std::string pattern = testing::TempDir() + "cdu.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    static void writeFile(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as an empty vector.
    static std::vector<uint8_t> readFile(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string dir;
};

}  // namespace

TEST_F(DriveConfigurationTest, ReadsAllSevenSectorsStraightIntoTheBuffer)
{
    // The 0xFF fill shows that every byte of the buffer is overwritten. The journal shows a single
    // seven-sector, 3584-byte read right after the status wait.
    drive->setDriveConfigData(ConfigData(1));
    std::vector<uint8_t> buffer(3584, 0xFF);
    EXPECT_EQ(sata.ReadDriveConfigUnique(buffer.data()), 0u);
    EXPECT_EQ(buffer, ConfigData(1));

    const auto journal = drive->journal();
    EXPECT_EQ(StepsOf(journal), "key,status,data-in");
    const auto key = EntriesOf(journal, SctTransfer::KeyWrite).at(0);
    EXPECT_EQ(key.sctAction, 0xC008);
    EXPECT_EQ(key.sctFunction, 0);
    const auto read = EntriesOf(journal, SctTransfer::DataRead).at(0);
    EXPECT_EQ(read.ata.count, 7);
    EXPECT_EQ(read.request.dxferLen, 3584u);
}

TEST_F(DriveConfigurationTest, AFailedReadLeavesTheBufferAllZero)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        uint32_t result;
    };
    // The drive and host persist across the cases, so each fault is injected just before its call.
    // A partial read that moved 2000 bytes must still leave the buffer all zero, not half filled.
    for (const Case& c : {
             Case{"read", [&] { drive->injectFault(FailNth(SctTransfer::DataRead, 1)); }, 5u},
             Case{"part of the read",
                  [&] { drive->injectFault(AbortNthAfterMoving(SctTransfer::DataRead, 1, 2000)); },
                  QZ_SG_DEVICE_CHECK_CONDITION_ERROR},
             Case{"request", [&] { drive->injectFault(FailNth(SctTransfer::KeyWrite, 1)); }, 5u},
             Case{"status", [&] {
                      sim::StatusOverride refused;
                      refused.extendedStatus = 0xC009;
                      refused.reads = 31;
                      drive->overrideStatus(refused);
                  },
                  0xC009u}}) {
        c.fail();
        std::vector<uint8_t> buffer(3584, 0xFF);
        StdoutCapture out;
        EXPECT_EQ(sata.ReadDriveConfigUnique(buffer.data()), c.result) << c.name;
        out.finish();
        EXPECT_EQ(buffer, std::vector<uint8_t>(3584, 0)) << c.name;
    }
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::StatusRead).size(), 2u + 31u)
        << "one for each failed read, then 30 retries: 31 reads";
}

TEST_F(DriveConfigurationTest, WritesSectorsOneToSixAndWaitsForTheDriveToComeBack)
{
    // The pointer skips sector 0, so only sectors one to six (3072 bytes, count 6) are sent under
    // function 1. A status read follows the data write directly to check that the drive is ready.
    const std::vector<uint8_t> before = drive->driveConfigData();
    const std::vector<uint8_t> next = ConfigData(9);
    EXPECT_EQ(sata.WriteDriveConfig(next.data() + 512), 0u);
    std::vector<uint8_t> expected(before.begin(), before.begin() + 512);
    expected.insert(expected.end(), next.begin() + 512, next.end());
    EXPECT_EQ(drive->driveConfigData(), expected) << "the drive keeps its first sector";

    const auto journal = drive->journal();
    EXPECT_EQ(StepsOf(journal), "key,status,data-out,status") << "the readiness check follows the data at once";
    const auto key = EntriesOf(journal, SctTransfer::KeyWrite).at(0);
    EXPECT_EQ(key.sctAction, 0xC008);
    EXPECT_EQ(key.sctFunction, 1);
    const auto write = EntriesOf(journal, SctTransfer::DataWrite).at(0);
    EXPECT_EQ(write.ata.count, 6);
    EXPECT_EQ(write.dataOut, std::vector<uint8_t>(next.begin() + 512, next.end()));
}

TEST_F(DriveConfigurationTest, ADriveThatDoesNotComeBackIsNotPresent)
{
    // After the status wait, every status read fails: the drive is gone.
    auto reads = std::make_shared<int>(0);
    // The first status read, the wait before the data, passes and every later one fails with sense
    // 04h. The readiness check gives up after 16 reads, then returns
    // QZ_SATA_DEVICE_NOT_PRESENT_ERROR and prints the "not available/online" line under tracing.
    sim::Fault gone;
    gone.sense = sim::SenseSpec{0x04};
    gone.commands = -1;
    gone.matches = [reads](const sim::AtaRegisters& a) {
        return SctTransferOf(a) == SctTransfer::StatusRead && ++*reads > 1;
    };
    drive->injectFault(gone);
    const std::vector<uint8_t> next = ConfigData(2);
    ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_EQ(sata.WriteDriveConfig(next.data() + 512), QZ_SATA_DEVICE_NOT_PRESENT_ERROR);
    EXPECT_THAT(out.finish(),
                HasSubstr("\nWriteDriveConfig:: Device: /dev/sg0 is not available/online after SCT write log "
                          "command.\n"));
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::StatusRead).size(), 1u + 16u) << "15 attempts after the first";
}

TEST_F(DriveConfigurationTest, ADriveThatComesBackOnItsThirdReadIsWritten)
{
    auto reads = std::make_shared<int>(0);
    // Only the two status reads after the data fail, so the readiness check succeeds on its third
    // read and the write returns 0.
    sim::Fault restarting;
    restarting.sense = sim::SenseSpec{0x02};
    restarting.commands = 2;
    restarting.matches = [reads](const sim::AtaRegisters& a) {
        return SctTransferOf(a) == SctTransfer::StatusRead && ++*reads > 1;
    };
    drive->injectFault(restarting);
    const std::vector<uint8_t> next = ConfigData(3);
    EXPECT_EQ(sata.WriteDriveConfig(next.data() + 512), 0u);
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::StatusRead).size(), 1u + 3u);
}

TEST_F(DriveConfigurationTest, AFailedDataWriteEndsWithItsLineAndNoReadinessCheck)
{
    // The failed data write returns its code and prints the "Could not execute WriteConfig()" line
    // with the IOCTL text. No readiness check follows, and the drive keeps its old data.
    drive->injectFault(FailNth(SctTransfer::DataWrite, 1));
    const std::vector<uint8_t> before = drive->driveConfigData();
    const std::vector<uint8_t> next = ConfigData(4);
    ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_EQ(sata.WriteDriveConfig(next.data() + 512), 5u);
    const std::string printed = out.finish();
    EXPECT_THAT(printed, HasSubstr("\nWriteDriveConfig:: Could not execute WriteConfig(). ERROR: " +
                                   kIoctlErrorText + "\n"));
    EXPECT_EQ(StepsOf(drive->journal()), "key,status,data-out");
    EXPECT_EQ(drive->driveConfigData(), before);
}

TEST_F(DriveConfigurationTest, DumpsNeverShowTheData)
{
    // Both the read dump (3584 bytes) and the write dump (3072 bytes) show only redaction lines.
    // The key bytes never appear in spaced hex, even in the dump taken after the read returns.
    drive->setDriveConfigData(ConfigData(5));
    std::vector<uint8_t> buffer(3584);
    ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    ASSERT_EQ(sata.ReadDriveConfigUnique(buffer.data()), 0u);
    ASSERT_EQ(sata.WriteDriveConfig(buffer.data() + 512), 0u);
    const std::string printed = out.finish();
    EXPECT_THAT(printed, HasSubstr("Buffer Content:\n----------------\n<3584 bytes redacted: the buffer holds a password or key>\n"));
    EXPECT_THAT(printed, HasSubstr("Buffer Content:\n----------------\n<3072 bytes redacted: the buffer holds a password or key>\n"));
    EXPECT_THAT(printed, testing::Not(HasSubstr("A0 A1 A2 A3"))) << "the diagnostic key";
    EXPECT_THAT(printed, HasSubstr("Read Drive Configuration Data (After Return)"));
}

// ------------------------------------------------------------ TransferCDUs

TEST_F(DriveConfigurationTest, TransferToAFileWritesTheDataOwnerOnly)
{
    // An older, longer, world-readable file is replaced: afterwards it holds exactly the 3584
    // bytes read and has mode 0600.
    drive->setDriveConfigData(ConfigData(6));
    const std::string file = path("drive.cdu");
    {
        std::ofstream old(file);
        old << "an older and longer file";
    }
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    StdoutCapture out;
    EXPECT_EQ(sata.TransferCDUs(file, true), 0);
    EXPECT_EQ(out.finish(), kRule94 + "\tSuccessfully read CDUs from drive /dev/sg0 and wrote in file " + file +
                                " \n" + kRule94);
    EXPECT_EQ(readFile(file), ConfigData(6));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DriveConfigurationTest, TransferToAFileFailures)
{
    // The drive cannot be read: its code, and no file.
    drive->injectFault(FailNth(SctTransfer::DataRead, 1));
    // A failed drive read returns its code, prints the IOCTL failure line and the framed read
    // error, and creates no file.
    StdoutCapture out;
    EXPECT_EQ(sata.TransferCDUs(path("unread.cdu"), true), 5);
    EXPECT_EQ(out.finish(), kIoctlFailureLine + kRule72 + "\tError Reading CDUs from the drive /dev/sg0\n" + kRule72);
    EXPECT_FALSE(fs::exists(path("unread.cdu")));

    // A symbolic link is not followed; a folder is no file.
    writeFile(path("target"), {1, 2, 3});
    fs::create_symlink(path("target"), path("link"));
    fs::create_directory(path("folder"));
    for (const std::string& file : {path("link"), path("folder"), path("missing/dir.cdu")}) {
        StdoutCapture failed;
        EXPECT_EQ(sata.TransferCDUs(file, true), -1) << file;
        EXPECT_EQ(failed.finish(), kRule72 + "\tError writing CDUs in the file" + kRule72) << file;
    }
    EXPECT_EQ(readFile(path("target")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(DriveConfigurationTest, TransferFromAFileSendsSectorsOneToSix)
{
    // Sector 0 is never sent, so its changed first byte cannot reach the drive, while the key at
    // 1560 goes out as the file holds it.
    const std::string file = path("saved.cdu");
    std::vector<uint8_t> saved = ConfigData(7);
    saved[0] = 0xEE;  // the first sector is never sent
    writeFile(file, saved);
    StdoutCapture out;
    EXPECT_EQ(sata.TransferCDUs(file, false), 0);
    EXPECT_EQ(out.finish(),
              kRule94 + "\tSuccesssfully wrote CDUs from the file  " + file + " in drive /dev/sg0\n" + kRule94);
    const auto write = EntriesOf(drive->journal(), SctTransfer::DataWrite).at(0);
    EXPECT_EQ(write.dataOut, std::vector<uint8_t>(saved.begin() + 512, saved.end())) << "the key unchanged";
}

TEST_F(DriveConfigurationTest, AFileWithoutAKeyReceivesTheDriveObjectsKey)
{
    // The file's key bytes 1560–1575 are cleared. With no key set on the object the write carries
    // the file's bytes unchanged. Once diagnosticKey holds 51h onwards, those 16 bytes appear at
    // offset 1048 of the data sent, and the file itself is not rewritten.
    std::vector<uint8_t> saved = ConfigData(8);
    std::fill(saved.begin() + 1560, saved.begin() + 1576, 0);
    writeFile(path("nokey.cdu"), saved);

    StdoutCapture out;
    ASSERT_EQ(sata.TransferCDUs(path("nokey.cdu"), false), 0);
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::DataWrite).at(0).dataOut,
              std::vector<uint8_t>(saved.begin() + 512, saved.end()))
        << "no key set: zeros";

    for (size_t i = 0; i < 16; ++i)
        sata.diagnosticKey[i] = static_cast<uint8_t>(0x51 + i);
    drive->clearJournal();
    ASSERT_EQ(sata.TransferCDUs(path("nokey.cdu"), false), 0);
    out.finish();
    std::vector<uint8_t> expected(saved.begin() + 512, saved.end());
    std::copy(sata.diagnosticKey, sata.diagnosticKey + 16, expected.begin() + (1560 - 512));
    EXPECT_EQ(EntriesOf(drive->journal(), SctTransfer::DataWrite).at(0).dataOut, expected);
    EXPECT_EQ(readFile(path("nokey.cdu")), saved) << "the file stays as it was";
}

TEST_F(DriveConfigurationTest, OnlyAFileOfExactlyTheDataSizeIsSent)
{
    // Files of 3583, 3585 and 0 bytes, a missing file and a folder all give -1 and "Error reading
    // CDUs file". Because the size is checked first, the drive's journal stays empty.
    writeFile(path("short.cdu"), std::vector<uint8_t>(3583, 1));
    writeFile(path("long.cdu"), std::vector<uint8_t>(3585, 1));
    writeFile(path("empty.cdu"), {});
    fs::create_directory(path("folder"));
    for (const std::string& file : {path("short.cdu"), path("long.cdu"), path("empty.cdu"), path("missing.cdu"),
                                    path("folder")}) {
        StdoutCapture out;
        EXPECT_EQ(sata.TransferCDUs(file, false), -1) << file;
        EXPECT_EQ(out.finish(), kRule72 + "\tError reading CDUs file" + kRule72) << file;
    }
    EXPECT_TRUE(drive->journal().empty()) << "nothing reaches the drive";
}

TEST_F(DriveConfigurationTest, AFailedWriteFromAFileIsReported)
{
    writeFile(path("saved.cdu"), ConfigData(10));
    const std::vector<uint8_t> before = drive->driveConfigData();
    // The status wait before the data reports C008h for all 31 reads. TransferCDUs returns that
    // code and prints the framed write-back error, no data is written and the drive keeps its
    // configuration.
    sim::StatusOverride refused;
    refused.extendedStatus = 0xC008;
    refused.reads = 31;
    drive->overrideStatus(refused);
    StdoutCapture out;
    EXPECT_EQ(sata.TransferCDUs(path("saved.cdu"), false), 0xC008);
    EXPECT_EQ(out.finish(), kRule94 + "\tError Writing CDUs back to the drive /dev/sg0\n" + kRule94);
    EXPECT_EQ(drive->driveConfigData(), before);
    EXPECT_TRUE(EntriesOf(drive->journal(), SctTransfer::DataWrite).empty());
}
