/*
 * Tests QZ_FindDrives against a simulated bed of /dev/sg nodes. The tests cover which nodes become
 * records and in what order, how identify texts and ids are copied, and what is printed under the
 * core-trace debug bit. Each list comes from DirtyList, so any byte the scan fails to clear stays
 * 0xAB and fails the zero checks on unused records. ForeignSignature, a failing vendor action,
 * silent nodes and removed nodes build drives that must not be listed. ClosedStandardInput makes
 * the first node open as descriptor 0, which the scan must accept as a valid descriptor.
 */
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "DriveTestSupport.h"
#include "corelib/DriveDiscovery.h"
#include "drive/DriveRecords.h"

namespace {

// A list that held something before, so clearing can be seen.
std::unique_ptr<QZ_DriveDiscoveryList> DirtyList()
{
    auto list = std::make_unique<QZ_DriveDiscoveryList>();
    // Every byte is set to 0xAB, so a record or field the scan leaves uncleared cannot pass as
    // zero.
    memset(list.get(), 0xAB, sizeof *list);
    return list;
}

bool IsZero(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

void ExpectOnlyFirstRecordsUsed(const QZ_DriveDiscoveryList& list)
{
    // Records from count up to QZ_MAX_DISCOVERED_DRIVES must be entirely zero, with nothing left
    // over from an earlier fill.
    for (int i = list.count; i < QZ_MAX_DISCOVERED_DRIVES; ++i)
        EXPECT_TRUE(IsZero(&list.drives[i], sizeof list.drives[i])) << "record " << i;
}

std::array<uint8_t, 16> ForeignSignature()
{
    std::array<uint8_t, 16> signature;
    // Copies the second supported signature and flips the top bit of its last byte, so the result
    // no longer equals that entry.
    std::copy(SupportedDriveSignatures[1], SupportedDriveSignatures[1] + 16, signature.begin());
    signature[15] ^= 0x80;
    return signature;
}

// Standard input closed for the life of the object, as for a tool started
// with it closed: the next open returns descriptor 0.
class ClosedStandardInput {
public:
    // saved_ keeps the original standard input on another descriptor; closing 0 makes it the
    // lowest free descriptor.
    ClosedStandardInput() : saved_(dup(STDIN_FILENO)) { close(STDIN_FILENO); }
    ~ClosedStandardInput()
    {
        // Puts the original input back on descriptor 0, then releases the spare copy.
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    ClosedStandardInput(const ClosedStandardInput&) = delete;
    ClosedStandardInput& operator=(const ClosedStandardInput&) = delete;

private:
    int saved_;
};

bool WaitUntilDescriptorZeroIsFree()
{
    // open returns the lowest free descriptor, so opening /dev/null and getting 0 proves 0 is
    // free. It tries up to 200 times, 10 ms apart, which is about two seconds.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = open("/dev/null", O_RDONLY);
        if (fd >= 0)
            close(fd);
        if (fd == 0)
            return true;
        usleep(10000);
    }
    return false;
}

}  // namespace

TEST_F(SimulatedDrivesTest, NoNodesNoDrives)
{
    auto list = DirtyList();
    StdoutCapture out;
    // With no nodes the scan returns 0 and prints nothing. It still zeroes the whole dirty list,
    // count included.
    EXPECT_EQ(QZ_FindDrives(list.get()), 0);
    EXPECT_EQ(out.finish(), "");
    EXPECT_TRUE(IsZero(list.get(), sizeof *list));
}

// Three of the maker's drives among eight emulated nodes.
TEST_F(SimulatedDrivesTest, FindsTheSupportedDrivesInNodeOrder)
{
    struct Configured {
        int node;
        const char* model;
        const char* serial;
        const char* firmware;
        uint64_t sectors;
        uint32_t oem;
        uint32_t customer;
        const char* config;
    };
    // The drives are listed out of node order; records must follow node order 1, 4, 6.
    const Configured drives[] = {
        {6, "QZ 2TB SATA SSD", "S6SERIAL000000000006", "FW6.0.1", 3907029168ULL, 0xFFFFFFFF, 12, "CFG6"},
        {1, "QZ 240GB SATA SSD", "S1SERIAL", "FW1.0", 468862128ULL, 7, 300, "ABC12345"},
        {4, "QZ 480GB", "S4", "4.4", 937703088ULL, 2, 0, "XY"},
    };
    for (const Configured& c : drives) {
        sim::SimulatedDrive& drive = bed.addDrive(c.node);
        drive.setModel(c.model);
        drive.setSerialNumber(c.serial);
        drive.setFirmwareRevision(c.firmware);
        drive.setSectorCount(c.sectors);
        drive.setCustomerIds(c.oem, c.customer);
        drive.setConfigurationId(c.config);
    }
    // Node 0 has a foreign signature, node 2's diagnostic action returns 0xC001, node 3 answers
    // nothing and node 7 is removed. None of them may be listed.
    bed.addDrive(0).setSignature(ForeignSignature());
    bed.addDrive(2).setVendorAction(SCT_ACTION_DIAG_INFO, SCT_FUNCTION_DIAG_INFO,
                                    {[](const sim::Sector&) { return sim::SctResult{0xC001, {}}; }});
    bed.addNode(3);  // answers nothing
    bed.addDrive(7);
    bed.removeNode(7);

    auto list = DirtyList();
    ASSERT_EQ(QZ_FindDrives(list.get()), 0);
    ASSERT_EQ(list->count, 3);
    const Configured* inOrder[] = {&drives[1], &drives[2], &drives[0]};
    for (int i = 0; i < 3; ++i) {
        const Configured& c = *inOrder[i];
        const QZ_DiscoveredDrive& d = list->drives[i];
        SCOPED_TRACE(c.node);
        EXPECT_EQ(std::string(d.DriveLabel), "/dev/sg" + std::to_string(c.node));
        // Model, serial and firmware are padded with spaces to 40, 20 and 8 characters, e.g.
        // "FW1.0" becomes "FW1.0" plus three spaces.
        EXPECT_EQ(std::string(d.ModelNumber), (std::string(c.model) + std::string(40, ' ')).substr(0, 40));
        EXPECT_EQ(std::string(d.SerialNumber), (std::string(c.serial) + std::string(20, ' ')).substr(0, 20));
        EXPECT_EQ(std::string(d.FirmwareRevision), (std::string(c.firmware) + std::string(8, ' ')).substr(0, 8));
        // Capacity is the sector count divided by 2048, rounded down: 468862128 / 2048 gives
        // 228936.
        EXPECT_EQ(d.RawCapacityMB, c.sectors / 2048);
        EXPECT_EQ(d.OemId, c.oem);
        EXPECT_EQ(d.CustomerId, c.customer);
        EXPECT_EQ(std::string(d.ConfigId), c.config);
        // The 120 bytes after the first 8 of ConfigId must be zero, and each id here fits in 8
        // characters.
        EXPECT_TRUE(IsZero(d.ConfigId + 8, 120));
    }
    ExpectOnlyFirstRecordsUsed(*list);
}

TEST_F(SimulatedDrivesTest, IdentifyTextsKeepPaddingAndCleanControlBytes)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSerialNumber("ABC");
    // The control bytes 0x01 and 0x7F become spaces, so "MO\x01DEL\x7FX" reads "MO DEL X".
    drive.setModel(std::string("MO\x01" "DEL\x7F" "X", 8));
    drive.setFirmwareRevision(std::string("1.2\0" "9999", 8));
    drive.setSectorCount(250069680);
    auto list = DirtyList();
    QZ_FindDrives(list.get());
    ASSERT_EQ(list->count, 1);
    const QZ_DiscoveredDrive& d = list->drives[0];
    EXPECT_EQ(std::string(d.SerialNumber), "ABC" + std::string(17, ' '));
    EXPECT_EQ(std::string(d.ModelNumber), "MO DEL X" + std::string(32, ' '));
    EXPECT_EQ(std::string(d.FirmwareRevision), "1.2") << "a zero byte ends the text";
    // 250069680 / 2048 is 122104.33, which rounds down to 122104.
    EXPECT_EQ(d.RawCapacityMB, 122104u);
}

TEST_F(SimulatedDrivesTest, ConfigurationIdIsCopiedAsItIs)
{
    bed.addDrive(0).setConfigurationId("12345678");
    // The id is copied byte for byte, so the embedded zero ends it as a C string at "AB". The
    // bytes \x01\xFE\x7F of node 2 are kept, unlike the control bytes in the identify texts.
    bed.addDrive(1).setConfigurationId(std::string("AB\0CD", 5));
    bed.addDrive(2).setConfigurationId("\x01\xFE\x7F");
    auto list = DirtyList();
    QZ_FindDrives(list.get());
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(std::string(list->drives[0].ConfigId), "12345678");
    EXPECT_EQ(std::string(list->drives[1].ConfigId), "AB");
    EXPECT_EQ(std::string(list->drives[2].ConfigId), "\x01\xFE\x7F");
}

TEST_F(SimulatedDrivesTest, ProbesNodesUpTo31Only)
{
    // Node 32 is outside the probed range, and its empty journal shows it receives no command at
    // all.
    bed.addDrive(31);
    bed.addDrive(32);
    auto list = DirtyList();
    QZ_FindDrives(list.get());
    ASSERT_EQ(list->count, 1);
    EXPECT_STREQ(list->drives[0].DriveLabel, "/dev/sg31");
    EXPECT_TRUE(bed.drive(32).journal().empty());
}

TEST_F(SimulatedDrivesTest, SixteenDrivesFillFifteenRecords)
{
    // Each drive's OEM id is its node number, so the records show that the kept drives are nodes 0
    // to 14.
    for (int node = 0; node < 16; ++node)
        bed.addDrive(node).setCustomerIds(static_cast<uint32_t>(node), 0);
    auto list = DirtyList();
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_CORE_TRACE);
    StdoutCapture out;
    QZ_FindDrives(list.get());
    const std::string printed = out.finish();
    ASSERT_EQ(list->count, 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(list->drives[i].OemId, static_cast<uint32_t>(i));
    // The sixteenth drive, node 15, leaves no record and is reported only in the trace.
    EXPECT_THAT(printed, testing::HasSubstr("Drive list full: /dev/sg15 is not listed.\n"));
}

TEST_F(SimulatedDrivesTest, EarlierScanIsClearedWhenDrivesAreGone)
{
    bed.addDrive(0);
    bed.addDrive(1);
    // make_unique value-initialises the list, so it starts zeroed; after the drives go, the second
    // scan must clear the two records it wrote before.
    auto list = std::make_unique<QZ_DriveDiscoveryList>();
    QZ_FindDrives(list.get());
    ASSERT_EQ(list->count, 2);
    bed.removeNode(0);
    bed.removeNode(1);
    QZ_FindDrives(list.get());
    EXPECT_EQ(list->count, 0);
    EXPECT_TRUE(IsZero(list.get(), sizeof *list));
}

TEST_F(SimulatedDrivesTest, DiscoveryTraceUnderTheDebugBit)
{
    sim::SimulatedDrive& drive = bed.addDrive(2);
    drive.setModel("M");
    drive.setSerialNumber("S");
    drive.setFirmwareRevision("F");
    drive.setSectorCount(2048ULL * 5);
    // The OEM id 4294967295 is printed as unsigned, and 2048 * 5 sectors give 5 MB.
    drive.setCustomerIds(4294967295u, 300);
    drive.setConfigurationId("CFG");
    bed.addDrive(5).setSignature(ForeignSignature());

    auto list = DirtyList();
    {
        StdoutCapture quiet;
        QZ_FindDrives(list.get());
        EXPECT_EQ(quiet.finish(), "") << "nothing printed with the debug mask clear";
    }
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_CORE_TRACE);
    StdoutCapture out;
    QZ_FindDrives(list.get());
    const std::string rule(40, '-');
    // Node 5 is inspected, but with its foreign signature it gets no detail block.
    EXPECT_EQ(out.finish(), "Inspecting physical drive: /dev/sg2\n" + rule + "\n" +
                                "           Label = /dev/sg2\n"
                                "      Serial No. = S                   \n"
                                "     FW Revision = F       \n"
                                "       Model No. = M                                       \n"
                                "          OEM ID = 4294967295\n"
                                "     Customer ID = 300\n"
                                "       CONFIG ID = CFG\n"
                                " MB Raw Capacity = 5\n" +
                                rule + "\n" + "Inspecting physical drive: /dev/sg5\n");
}

// Every node and every command then opens as descriptor 0, a valid descriptor.
TEST_F(SimulatedDrivesTest, DrivesAreFoundWithStandardInputClosed)
{
    bed.addDrive(0).setSerialNumber("FIRST");
    bed.addDrive(3).setSerialNumber("SECOND");
    auto list = DirtyList();
    {
        ClosedStandardInput closed;
        // The test bed's own thread can hold descriptor 0 for a moment; wait
        // until it is the lowest free one, so the first node opened gets it.
        ASSERT_TRUE(WaitUntilDescriptorZeroIsFree());
        // Both drives are found, so descriptor 0 from the first open is treated as a usable
        // handle.
        ASSERT_EQ(QZ_FindDrives(list.get()), 0);
    }
    ASSERT_EQ(list->count, 2);
    EXPECT_STREQ(list->drives[0].DriveLabel, "/dev/sg0");
    EXPECT_EQ(std::string(list->drives[0].SerialNumber), "FIRST" + std::string(15, ' '));
    EXPECT_STREQ(list->drives[1].DriveLabel, "/dev/sg3");
    EXPECT_EQ(std::string(list->drives[1].SerialNumber), "SECOND" + std::string(14, ' '));
    // Node 3 had no configuration id set, so this is the bed's default.
    EXPECT_STREQ(list->drives[1].ConfigId, "SIMCFG01");
}
