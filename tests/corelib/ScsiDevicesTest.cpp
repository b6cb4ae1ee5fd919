/*
 * Tests the SCSI device helpers: adding or removing a device by writing one request line to the
 * SCSI proc file, and mapping a host:channel:target:lun designation or a /dev/sg path to its
 * generic node. The fixture points the proc file and the lsscsi program at files in a temporary
 * folder, so each test can read back exactly what was written and with which arguments the listing
 * program ran. A virtual clock records every settle sleep and can run a hook before each one,
 * letting a test look at, or change, the state between steps. Mapping always goes through Map,
 * which reads the node back out of a fixed-size buffer. Besides results, the tests check what
 * reached stdout, what was logged, and that refused input runs nothing at all.
 */
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/Logger.h"
#include "TestSupport.h"
#include "corelib/ScsiDevices.h"

namespace fs = std::filesystem;

namespace {

// The node every failed mapping leaves in the buffer, as each failing case expects.
const std::string UNKNOWN = "/dev/UNKNOWN";
// Both request lines for 2:0:0:0; a rediscovery writes them in this order into the one proc file,
// so they concatenate.
const std::string REMOVE_LINE = "scsi remove-single-device 2 0 0 0\n";
const std::string ADD_LINE = "scsi add-single-device 2 0 0 0\n";

// "lsscsi -g" lines: address, type, vendor, model words, revision, block
// node, generic node.
const std::string SDB = "[2:0:0:0]    disk    ATA      SIM MODEL        1.00  /dev/sdb   /dev/sg1 ";
// Its address 12:0:0:0 ends in the text 2:0:0:0, so it tells matching the whole bracketed address
// apart from matching its tail.
const std::string SDF = "[12:0:0:0]   disk    ATA      SIM MODEL        1.00  /dev/sdf   /dev/sg5 ";
// A line whose model has two words and whose address differs, placed before the device's line in
// several listings so that the device is never simply the first line.
const std::string CDROM = "[1:0:0:0]    cd/dvd  QEMU     QEMU DVD-ROM     2.5+  /dev/sr0   /dev/sg0 ";

// A virtual clock whose sleeps first call a hook, to look between the steps.
class HookedClock : public ScopedVirtualClock {
public:
    // The hook runs before the base clock handles the sleep, so at each sleep it sees the proc
    // file and listing runs as they stand, and can change settings before the operation goes on.
    unsigned int sleepSeconds(unsigned int seconds) override
    {
        if (onSleep)
            onSleep();
        return ScopedVirtualClock::sleepSeconds(seconds);
    }
    std::function<void()> onSleep;
};

// A listing of the given lines.
std::string Lines(std::initializer_list<std::string> lines)
{
    // Every line gets its own line feed, the last one too; the "no line feed at the end" case
    // builds its text directly for that reason.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string ReadText(const fs::path& path)
{
    // A missing file yields an empty string, since the failed stream gives an empty range;
    // ListingRuns is therefore "" when lsscsi never ran.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text)
{
    // Truncates, so writing "" resets the proc file between cases.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// In a temporary folder whose name a shell would misread: a regular file in
// place of the SCSI proc file, and a fake lsscsi that records its arguments
// and prints the listing the test gives it.
class ScsiDevicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder name holds a command substitution, quotes and a space, so a path handed
        // unquoted to a shell would be misread and the tests would fail. mkdtemp replaces the
        // XXXXXX in place, which is why the string's own buffer is passed.
        std::string pattern = testing::TempDir() + "scsi $(false) 'dir'.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        proc_ = dir_ / "scsi";
        // The proc file starts empty, so ProcText() == "" means no request was written.
        WriteText(proc_, "");
        lsscsi_ = dir_ / "lsscsi";
        // The fake lsscsi appends each of its arguments on its own line to "<itself>.args" and
        // prints "<itself>.listing"; because it uses $0, it finds both files even when found
        // through PATH. One run with -g leaves "-g\n".
        WriteText(lsscsi_, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\ncat \"$0.listing\"\n");
        // Makes the script executable; without this every listing would fail like the
        // not-executable case.
        fs::permissions(lsscsi_, fs::perms::owner_all);
        // Both setters return the previous value, which TearDown puts back.
        savedProc_ = SetScsiProcFile(proc_.string());
        savedLsscsi_ = SetLsscsiProgram(lsscsi_.string());
        // The logger writes into the temporary folder, where LogMessages reads it.
        logger_->Init((dir_ / "scsi.log").c_str(), 0);
    }
    void TearDown() override
    {
        // Paths are restored before the folder is removed, so later tests never use the deleted
        // files.
        SetScsiProcFile(savedProc_);
        SetLsscsiProgram(savedLsscsi_);
        // Removes the folder with the proc file, the script, its args and listing files and the
        // log.
        fs::remove_all(dir_);
    }

    void SetListing(const std::string& text) { WriteText(dir_ / "lsscsi.listing", text); }
    std::string ProcText() const { return ReadText(proc_); }
    // One "-g" line per run of the fake lsscsi.
    std::string ListingRuns() const { return ReadText(dir_ / "lsscsi.args"); }

    // The logged messages, without their time stamps.
    std::vector<std::string> LogMessages() const
    {
        std::vector<std::string> messages;
        std::ifstream in(dir_ / "scsi.log");
        for (std::string line; std::getline(in, line);) {
            // Drops the time stamp up to "] - "; a line without that marker is kept whole.
            const size_t start = line.find("] - ");
            messages.push_back(start == std::string::npos ? line : line.substr(start + 4));
        }
        return messages;
    }

    // Maps into a heap buffer of exactly the documented size, so that the
    // sanitizer sees any byte written beyond it.
    int32_t Map(const char* designation, int noRediscovery, std::string& node)
    {
        // The 'Z' fill makes an unterminated result visible as trailing Z's, and strnlen stops at
        // the buffer's end even when no terminator was written.
        std::vector<char> buffer(QZ_DRIVE_NODE_SIZE, 'Z');
        const int32_t result = QZ_MapDriveDesignation(designation, buffer.data(), logger_.get(), noRediscovery);
        node.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        return result;
    }

    // Nothing reached the proc file, the listing program or the clock.
    void ExpectNothingRun() const
    {
        // An empty proc file, an absent args file and no recorded sleeps together show that no
        // request, listing or settle happened.
        EXPECT_EQ(ProcText(), "");
        EXPECT_EQ(ListingRuns(), "");
        EXPECT_TRUE(clock_.sleeps.empty());
    }

    fs::path dir_;
    fs::path proc_;
    fs::path lsscsi_;
    std::string savedProc_;
    std::string savedLsscsi_;
    HookedClock clock_;
    std::unique_ptr<Logger> logger_ = std::make_unique<Logger>();
};

// Each operation writes exactly its one request line, with each number kept as given (10:2:31:7
// stays "10 2 31 7"), then settles once for 5 seconds.
TEST_F(ScsiDevicesTest, AddAndRemoveWriteOneRequestLineThenSettle)
{
    struct Case {
        bool (*operation)(const char*);
        const char* designation;
        std::string line;
    };
    const Case cases[] = {
        {QZ_AddDrive, "3:0:1:0", "scsi add-single-device 3 0 1 0\n"},
        {QZ_RemoveDrive, "2:0:0:0", REMOVE_LINE},
        {QZ_AddDrive, "10:2:31:7", "scsi add-single-device 10 2 31 7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.designation);
        // The proc file and the sleeps are reset per case, so each case's checks see only its own
        // request.
        WriteText(proc_, "");
        clock_.sleeps.clear();
        StdoutCapture out;
        EXPECT_TRUE(c.operation(c.designation));
        EXPECT_EQ(out.finish(), "");
        EXPECT_EQ(ProcText(), c.line);
        EXPECT_EQ(clock_.sleeps, std::vector<unsigned int>{5});
    }
}

TEST_F(ScsiDevicesTest, AnythingButAnAddressIsRefusedAndRunsNothing)
{
    // Brackets, a short or long address, surrounding blanks, a line feed, appended text, a
    // negative or non-numeric number, an empty field, an empty string and null are all refused.
    const char* refused[] = {"[2:0:0:0]", "2:0:0", "2:0:0:0 ", " 2:0:0:0", "2:0:0:0\n", "2:0:0:0;reboot",
                             "2:0:0:0:0", "-1:0:0:0", "a:b:c:d", "2::0:0", "", nullptr};
    for (const char* designation : refused) {
        SCOPED_TRACE(designation ? designation : "(null)");
        StdoutCapture out;
        EXPECT_FALSE(QZ_AddDrive(designation));
        EXPECT_FALSE(QZ_RemoveDrive(designation));
        std::string node;
        EXPECT_EQ(Map(designation, 0, node), 0);
        EXPECT_EQ(node, UNKNOWN);
        EXPECT_EQ(out.finish(), "");
    }
    // Refusal happens before anything reaches the proc file, the listing program, the clock or the
    // log.
    ExpectNothingRun();
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(ScsiDevicesTest, AProcFileThatCannotBeWrittenIsAFailure)
{
    // A missing parent folder, a folder and /dev/full: the last opens but every write to it fails,
    // so the write itself must be checked, not only the open.
    const std::string unwritable[] = {(dir_ / "missing" / "scsi").string(), dir_.string(), "/dev/full"};
    for (const std::string& path : unwritable) {
        SCOPED_TRACE(path);
        SetScsiProcFile(path);
        EXPECT_FALSE(QZ_AddDrive("2:0:0:0"));
        EXPECT_FALSE(QZ_RemoveDrive("2:0:0:0"));
    }
    // A failed request does not settle.
    EXPECT_TRUE(clock_.sleeps.empty());

    // A rediscovery stops at the removal, before the listing.
    SetListing(Lines({SDB}));
    std::string node;
    // With rediscovery on, the failed removal ends the mapping at once: the node stays unknown,
    // lsscsi never runs and only the purge message was logged.
    EXPECT_EQ(Map("2:0:0:0", 0, node), QZ_SCSI_REMOVE_FAILED);
    EXPECT_EQ(node, UNKNOWN);
    EXPECT_EQ(ListingRuns(), "");
    EXPECT_EQ(LogMessages(), std::vector<std::string>{
                                 "Instructing the operating system to purge any existing cached data for device: "
                                 "'2:0:0:0'"});
}

TEST_F(ScsiDevicesTest, RediscoveryRemovesAddsSettlesThenLists)
{
    // Rediscovery is asked for (noRediscovery 0), so the proc file is written before the listing
    // is read.
    SetListing(Lines({CDROM, SDB}));
    std::vector<std::string> procAtSleep;
    std::vector<std::string> listingRunsAtSleep;
    clock_.onSleep = [&] {
        procAtSleep.push_back(ProcText());
        listingRunsAtSleep.push_back(ListingRuns());
    };

    std::string node;
    // At the first sleep the proc file holds only the removal line; at the second and third it
    // holds both lines, giving three 5-second sleeps and lsscsi running only after all of them.
    EXPECT_EQ(Map("2:0:0:0", 0, node), 1);
    EXPECT_EQ(node, "/dev/sg1");
    EXPECT_EQ(procAtSleep, (std::vector<std::string>{REMOVE_LINE, REMOVE_LINE + ADD_LINE, REMOVE_LINE + ADD_LINE}));
    EXPECT_EQ(clock_.sleeps, (std::vector<unsigned int>{5, 5, 5}));
    EXPECT_EQ(listingRunsAtSleep, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(ListingRuns(), "-g\n");
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{
                  "Instructing the operating system to purge any existing cached data for device: '2:0:0:0'",
                  "Issuing a discovery command for device: '2:0:0:0'", "Discovery command completed...",
                  "Waiting 5 seconds for the system to settle...",
                  "Device designation string '2:0:0:0' is mapped to node '/dev/sg1'"}));
}

TEST_F(ScsiDevicesTest, AFailedReaddingStopsTheRediscovery)
{
    SetListing(Lines({SDB}));
    // The proc file disappears while the removal settles.
    clock_.onSleep = [&] { SetScsiProcFile((dir_ / "gone").string()); };

    std::string node;
    // The failed add ends the mapping: one sleep, the removal line only, no listing.
    EXPECT_EQ(Map("2:0:0:0", 0, node), QZ_SCSI_ADD_FAILED);
    EXPECT_EQ(node, UNKNOWN);
    EXPECT_EQ(ProcText(), REMOVE_LINE);
    EXPECT_EQ(clock_.sleeps, std::vector<unsigned int>{5});
    EXPECT_EQ(ListingRuns(), "");
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{
                  "Instructing the operating system to purge any existing cached data for device: '2:0:0:0'",
                  "Issuing a discovery command for device: '2:0:0:0'"}));
}

TEST_F(ScsiDevicesTest, TheListingLineOfExactlyTheAddressGivesTheNode)
{
    // 127 characters, which the cases expect to map; one more makes 128, which they expect to be
    // refused rather than cut short.
    const std::string longNode127 = "/dev/" + std::string(122, 'n');
    const std::string longNode128 = longNode127 + "n";
    struct Case {
        const char* name;
        std::string listing;
        const char* designation;
        int32_t result;
        std::string node;
    };
    // All cases pass noRediscovery 1, so the proc file and the clock stay untouched and only one
    // listing run happens per case.
    const Case cases[] = {
        {"model of two words", Lines({CDROM, SDB}), "2:0:0:0", 1, "/dev/sg1"},
        {"longer address after it", Lines({SDB, SDF}), "2:0:0:0", 1, "/dev/sg1"},
        {"longer address before it", Lines({SDF, SDB}), "2:0:0:0", 1, "/dev/sg1"},
        {"only a longer address", Lines({CDROM, SDF}), "2:0:0:0", 0, UNKNOWN},
        {"longer unit number", "[2:0:0:10]  disk  ATA  SIM  1.00  /dev/sdc  /dev/sg3\n", "2:0:0:1", 0, UNKNOWN},
        {"address in another field", "[3:0:0:0]  disk  ATA  2:0:0:0  1.00  /dev/sdc  /dev/sg3\n", "2:0:0:0", 0,
         UNKNOWN},
        {"last listed line decides", Lines({SDB, "[2:0:0:0]  disk  ATA  SIM  1.00  /dev/sdc  /dev/sg7"}), "2:0:0:0", 1,
         "/dev/sg7"},
        {"no generic node", Lines({CDROM, "[2:0:0:0]  disk  ATA  SIM MODEL  1.00  /dev/sdb  -"}), "2:0:0:0", 0, UNKNOWN},
        {"no line feed at the end", "[2:0:0:0] disk ATA SIM 1.00 /dev/sdb /dev/sg4", "2:0:0:0", 1, "/dev/sg4"},
        {"empty listing", "", "2:0:0:0", 0, UNKNOWN},
        {"node that just fits", "[2:0:0:0] disk ATA SIM 1.00 /dev/sdb " + longNode127 + "\n", "2:0:0:0", 1,
         longNode127},
        {"node too long for the buffer", "[2:0:0:0] disk ATA SIM 1.00 /dev/sdb " + longNode128 + "\n", "2:0:0:0", 0,
         UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetListing(c.listing);
        // The args file is emptied per case, so each case checks exactly one run with -g.
        WriteText(dir_ / "lsscsi.args", "");
        std::string node;
        StdoutCapture out;
        EXPECT_EQ(Map(c.designation, 1, node), c.result);
        EXPECT_EQ(node, c.node);
        EXPECT_EQ(out.finish(), "");
        EXPECT_EQ(ListingRuns(), "-g\n");
    }
    EXPECT_EQ(ProcText(), "");
    EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(ScsiDevicesTest, TheWholeListingIsRead)
{
    const std::string line = "[2:0:0:0]    disk    ATA      SIM MODEL        1.00  /dev/sdb   /dev/sg1234567890\n";
    // nodeAt is where the node starts within the device's line.
    const size_t nodeAt = line.find("/dev/sg");
    // Byte 10240 falls three characters into the device's node in the first
    // listing; the device's line lies far beyond it in the second.
    for (size_t before : {10240 - 3 - nodeAt, size_t{200000}}) {
        SCOPED_TRACE(before);
        std::string listing;
        // Filler lines, each under 100 characters, for addresses 0:0:N:0 that never match; the
        // loop stops within 100 of the target, so the resize only pads with spaces.
        for (int target = 0; listing.size() + 100 < before; ++target)
            listing += "[0:0:" + std::to_string(target) + ":0]  disk  ATA  OTHER  1.00  /dev/sdz  /dev/sg99\n";
        listing.resize(before - 1, ' ');
        listing += "\n" + line;
        if (before < 10240) {
            // Checks the arithmetic above before the listing is used.
            ASSERT_EQ(listing.substr(10237, 3), "/de");
        }
        SetListing(listing);
        std::string node;
        EXPECT_EQ(Map("2:0:0:0", 1, node), 1);
        EXPECT_EQ(node, "/dev/sg1234567890");
    }
}

TEST_F(ScsiDevicesTest, AListingProgramThatCannotStartMapsNothing)
{
    // This script would print a matching line if it ran, so a successful mapping would show that
    // it ran anyway.
    WriteText(dir_ / "not-executable", "#!/bin/sh\necho '[2:0:0:0] disk ATA SIM 1.00 /dev/sdb /dev/sg1'\n");
    fs::permissions(dir_ / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
    SetListing(Lines({SDB}));
    for (const fs::path& program : {dir_ / "missing", dir_ / "not-executable"}) {
        SCOPED_TRACE(program);
        SetLsscsiProgram(program.string());
        std::string node;
        StdoutCapture out;
        EXPECT_EQ(Map("2:0:0:0", 1, node), 0);
        // Both a missing and a non-executable program end with this message, exit code 0 and the
        // unknown node.
        EXPECT_EQ(out.finish(), "Exiting popen failed\n");
        EXPECT_EQ(node, UNKNOWN);
    }
}

TEST_F(ScsiDevicesTest, TheListingProgramIsLookedUpOnThePath)
{
    SetListing(Lines({SDB}));
    // An empty program name makes the listing run lsscsi through PATH, where the fake is found
    // once its folder comes first.
    SetLsscsiProgram("");
    const char* oldPath = getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (dir_.string() + ":" + saved).c_str(), 1);
    std::string node;
    const int32_t result = Map("2:0:0:0", 1, node);
    // PATH is restored straight after the call, before any check can stop the test.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(node, "/dev/sg1");
    EXPECT_EQ(ListingRuns(), "-g\n");
}

TEST_F(ScsiDevicesTest, AGenericNodePathIsItsOwnNode)
{
    SetListing(Lines({SDB}));
    // "/dev/sg1" followed by QZ_DRIVE_NODE_SIZE zeros cannot fit the buffer, and is refused
    // without output.
    const std::string tooLong = "/dev/sg1" + std::string(QZ_DRIVE_NODE_SIZE, '0');
    struct Case {
        std::string designation;
        int32_t result;
        std::string node;
        std::string printed;
    };
    // A path of /dev/sg and digits maps to itself, leading zeros included; /dev/sg with no digits
    // or other characters prints an error.
    const Case cases[] = {
        {"/dev/sg0", 1, "/dev/sg0", ""},
        {"/dev/sg12", 1, "/dev/sg12", ""},
        {"/dev/sg00", 1, "/dev/sg00", ""},
        {"/dev/sg", 0, UNKNOWN, "Invalid drive format \n"},
        {"/dev/sgX", 0, UNKNOWN, "Invalid drive format \n"},
        {tooLong, 0, UNKNOWN, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.designation);
        std::string node;
        StdoutCapture out;
        EXPECT_EQ(Map(c.designation.c_str(), 0, node), c.result);
        EXPECT_EQ(node, c.node);
        EXPECT_EQ(out.finish(), c.printed);
    }
    // A path designation never writes a request, lists or settles, and logs nothing.
    ExpectNothingRun();
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(ScsiDevicesTest, NumbersOfAnyLengthAreHandledWhole)
{
    // Numbers of 5000 digits are beyond any integer type, so they must be carried as text into the
    // request line and matched as text in the listing.
    const std::string digits(5000, '7');
    const std::string designation = digits + ":0:" + digits + ":0";
    EXPECT_TRUE(QZ_AddDrive(designation.c_str()));
    EXPECT_EQ(ProcText(), "scsi add-single-device " + digits + " 0 " + digits + " 0\n");

    SetListing("[" + designation + "] disk ATA SIM 1.00 /dev/sdb /dev/sg2\n");
    std::string node;
    EXPECT_EQ(Map(designation.c_str(), 1, node), 1);
    EXPECT_EQ(node, "/dev/sg2");
}

TEST_F(ScsiDevicesTest, NoMappingWithoutANodeBuffer)
{
    SetListing(Lines({SDB}));
    // Without a node buffer both the address and the path forms return 0, although the listing
    // would match.
    EXPECT_EQ(QZ_MapDriveDesignation("2:0:0:0", nullptr, nullptr, 1), 0);
    EXPECT_EQ(QZ_MapDriveDesignation("/dev/sg1", nullptr, nullptr, 1), 0);
}

TEST_F(ScsiDevicesTest, ParsingALineLeavesTheNodeAloneUnlessItMatches)
{
    struct Case {
        std::string line;
        const char* designation;
        bool matches;
        std::string node;
    };
    const Case cases[] = {
        {SDB, "2:0:0:0", true, "/dev/sg1"},
        {"[2:0:0:0]  disk  ATA  SIM MODEL  1.00  /dev/sdb  -", "2:0:0:0", true, "-"},
        {SDF, "2:0:0:0", false, "kept"},
        {SDB, "2:0:0", false, "kept"},
        {" ", "2:0:0:0", false, "kept"},
        {"", "2:0:0:0", false, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string node = "kept";
        StdoutCapture out;
        EXPECT_EQ(ParseLsscsiLine(c.line, c.designation, node), c.matches);
        EXPECT_EQ(node, c.node);
        EXPECT_EQ(out.finish(), "");
    }
}

TEST_F(ScsiDevicesTest, DebugBit80hTracesRequestsAndListingLines)
{
    // The trace output appears only while this bit is set; ScopedValue puts the flags back
    // afterwards.
    ScopedValue<uint32_t> flags(DebugFlags, DEBUG_CORE_TRACE);
    const std::string rule(40, '-');
    {
        StdoutCapture out;
        EXPECT_TRUE(QZ_AddDrive("3:0:1:0"));
        EXPECT_TRUE(QZ_RemoveDrive("3:0:1:0"));
        // Each request prints a rule, blank lines and the echo command it stands for, naming the
        // proc file's path.
        EXPECT_EQ(out.finish(),
                  rule + "\n\n\nQZ_AddDrive:: Issuing the command: [echo \"scsi add-single-device 3 0 1 0\" > " +
                      proc_.string() + "] \n" + rule +
                      "\n\n\nQZ_RemoveDrive:: Issuing the command: [echo \"scsi remove-single-device 3 0 1 0\" > " +
                      proc_.string() + "] \n");
    }

    struct Case {
        std::string line;
        std::string printed;
    };
    // The labels are checked as the code prints them; a line with fewer fields prints fewer
    // labels, a line of two fields or another address prints nothing.
    const Case cases[] = {
        {SDB, rule + "\n"
                     "   Designation = [2:0:0:0]\n"
                     "          Type = disk\n"
                     "      Protocal = ATA\n"
                     "       Serial No = SIM MODEL \n"
                     "      Firmware = 1.00\n"
                     "       SD name = /dev/sdb\n"
                     "       SG name = /dev/sg1\n"},
        {"[2:0:0:0] disk ATA SIM 1.00 /dev/sdb /dev/sg1", rule + "\n"
                                                             "   Designation = [2:0:0:0]\n"
                                                             "          Type = disk\n"
                                                             "      Protocal = ATA\n"
                                                             "       Serial No = SIM \n"
                                                             "      Firmware = 1.00\n"
                                                             "       SD name = /dev/sdb\n"
                                                             "       SG name = /dev/sg1\n"},
        {"[2:0:0:0] disk /dev/sdb /dev/sg1", rule + "\n"
                                                  "   Designation = [2:0:0:0]\n"
                                                  "          Type = disk\n"
                                                  "      Firmware = disk\n"
                                                  "       SD name = /dev/sdb\n"
                                                  "       SG name = /dev/sg1\n"},
        {"[2:0:0:0] /dev/sg1", ""},
        {SDF, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string node;
        StdoutCapture out;
        ParseLsscsiLine(c.line, "2:0:0:0", node);
        EXPECT_EQ(out.finish(), c.printed);
    }
}

}  // namespace
