/*
 * Sends commands through QZ_SATA::Send_ATA_Command to simulated SCSI generic nodes and checks what
 * reaches the drive and what comes back. Each test adds a drive, or a bare node, to the testbed
 * that SimulatedDrivesTest owns, and opens a QZ_SATA on that node's /dev/sgN path. It sends one
 * AtaCommand, then reads the drive's journal, the returned code, the command's errorText and
 * osError, the object's extendedError report and any captured stdout. Parameterised suites cover
 * the command-block layout on the 12- and 16-byte pass-through paths, sense data in three response
 * formats, and host, driver and SCSI statuses. Single tests cover ioctl and open failures, dry
 * runs, unknown methods, and the report's layout and size limit.
 */
#include <scsi/sg.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "drive/QZ_SATA.h"

namespace {

// Gives every register field its own byte value, so the position of each value in the captured
// command block shows which field landed there; the method, protocol and flags come from the
// layout case.
std::unique_ptr<AtaCommand> MakeCommand(int32_t method, int32_t protocol, int32_t flags)
{
    auto command = std::make_unique<AtaCommand>();
    SetAtaCommandName(*command, "Layout");
    command->method = method;
    command->protocol = protocol;
    command->flags = flags;
    command->timeoutMs = 7000;
    command->feature = 0x11;
    command->featureExt = 0x99;
    command->sectorCount = 1;
    command->sectorCountExt = 0x88;  // a count above 8 bits
    command->lbaLow = 0x22;
    command->lbaLowExt = 0x55;
    command->lbaMid = 0x33;
    command->lbaMidExt = 0x66;
    command->lbaHigh = 0x44;
    command->lbaHighExt = 0x77;
    command->device = 0x40;
    command->command = 0xC8;
    command->length = 512;
    // data points into the command's own sector array, so the 512-byte transfer lives inside the
    // record itself.
    command->data = command->sector;
    return command;
}

// IDENTIFY DEVICE as the library builds it, on either path.
std::unique_ptr<AtaCommand> Identify(int32_t method)
{
    auto command = std::make_unique<AtaCommand>();
    SetAtaCommandName(*command, "ATA CMD: Identify");
    command->method = method;
    command->command = 0xEC;
    command->sectorCount = 1;
    command->flags = ATA_FLAGS_DATA_IN;
    // Protocol 3 with DATA_IN flags is the combination that the layout suite maps to
    // SG_DXFER_FROM_DEV on the 16-byte path.
    command->protocol = 3;
    command->timeoutMs = 5000;
    command->length = 512;
    command->data = command->sector;
    return command;
}

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

}  // namespace

// One row of the layout suite. The method and the command's protocol and flags go in; direction is
// the expected SG_IO direction, and protocolByte and transferByte are the two command-block bytes
// expected after the opcode.
struct LayoutCase {
    const char* name;
    int32_t method;
    int32_t protocol;
    int32_t flags;
    int direction;
    uint8_t protocolByte;
    uint8_t transferByte;
};

// Lets gtest name a failing layout case by its name instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class PassThroughLayout : public SimulatedDrivesTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(PassThroughLayout, CommandBlockAndHeaderCarryTheCommand)
{
    const LayoutCase& c = GetParam();
    // Node 0 of the testbed is the one QZ_SATA reaches through /dev/sg0 below.
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    auto command = MakeCommand(c.method, c.protocol, c.flags);
    sata.Send_ATA_Command(command.get());

    const auto journal = drive.journal();
    // Exactly one SG_IO request: the pass-through path sends nothing extra around the command it
    // was given.
    ASSERT_EQ(journal.size(), 1u);
    const sim::SgRequest& r = journal[0].request;
    // 'S' is the interface id that the Linux sg driver requires in every sg_io_hdr.
    EXPECT_EQ(r.interfaceId, 'S');
    EXPECT_EQ(r.direction, c.direction);
    EXPECT_EQ(r.cmdLen, 16) << "16 on both paths";
    // The transfer length stays 512 even on the non-data rows, where the direction is
    // SG_DXFER_NONE.
    EXPECT_EQ(r.dxferLen, 512u);
    EXPECT_EQ(r.timeout, 7000u);

    const bool sixteen = c.method == ATA_METHOD_PASSTHROUGH16;
    // The sense buffer offered to the driver differs by path: 32 bytes for the 16-byte block and
    // 255 for the 12-byte one.
    EXPECT_EQ(r.mxSbLen, sixteen ? 32 : 255);
    std::array<uint8_t, 16> expected{};
    // On the 16-byte block (85h), each extended byte comes before its base byte, for example 0x88
    // (sectorCountExt) then 1, and 0x55 (lbaLowExt) then 0x22, with the command 0xC8 at byte 14.
    // The 12-byte block (A1h) carries only feature, count and the three low LBA bytes, with the
    // command at byte 9.
    if (sixteen)
        expected = {0x85, c.protocolByte, c.transferByte, 0, 0x11, 0x88, 1, 0x55, 0x22, 0x66, 0x33, 0x77, 0x44, 0,
                    0xC8, 0};
    else
        expected = {0xA1, c.protocolByte, c.transferByte, 0x11, 1, 0x22, 0x33, 0x44, 0, 0xC8, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(r.cdb, expected);
}

// Method 1 rows expect the 12-byte block and method 3 rows the 16-byte one. NonData12 sets
// DATA_OUT flags yet expects SG_DXFER_NONE, so protocol 1 alone gives a non-data transfer. The two
// DataIn12 rows, protocol 2 with DATA_IN and protocol 3 with flags 46h, expect identical bytes.
INSTANTIATE_TEST_SUITE_P(
    BothPaths, PassThroughLayout,
    testing::Values(LayoutCase{"NonData12", 1, 1, ATA_FLAGS_DATA_OUT, SG_DXFER_NONE, 0x06, 0x20},
                    LayoutCase{"DataIn12Protocol2", 1, 2, ATA_FLAGS_DATA_IN, SG_DXFER_FROM_DEV, 0x08, 0x2E},
                    LayoutCase{"DataIn12Flags46", 1, 3, 0x46, SG_DXFER_FROM_DEV, 0x08, 0x2E},
                    LayoutCase{"DataOut12", 1, 3, ATA_FLAGS_DATA_OUT, SG_DXFER_TO_DEV, 0x0A, 0x26},
                    LayoutCase{"NonData16", 3, 1, 0, SG_DXFER_NONE, 0x06, 0x20},
                    LayoutCase{"DataIn16", 3, 3, ATA_FLAGS_DATA_IN, SG_DXFER_FROM_DEV, 0x09, 0x2E},
                    LayoutCase{"DataOut16", 3, 3, 0x4E, SG_DXFER_TO_DEV, 0x0A, 0x26}),
    [](const auto& info) { return std::string(info.param.name); });

// IDENTIFY on both paths against one drive: success returns 0, the command's sector must equal the
// drive's identify data byte for byte, and errorText ends up empty.
TEST_F(SimulatedDrivesTest, DataInCommandFillsTheBufferAndSucceedsSilently)
{
    sim::SimulatedDrive& drive = bed.addDrive(2);
    drive.setModel("MODEL X");
    QZ_SATA sata("/dev/sg2");
    for (int32_t method : {ATA_METHOD_PASSTHROUGH12, ATA_METHOD_PASSTHROUGH16}) {
        auto command = Identify(method);
        StdoutCapture out;
        EXPECT_EQ(sata.Send_ATA_Command(command.get()), 0u);
        EXPECT_EQ(out.finish(), "") << "nothing printed with the debug mask clear";
        const sim::Sector identify = drive.identifyData();
        EXPECT_EQ(memcmp(command->sector, identify.data(), 512), 0);
        EXPECT_STREQ(command->errorText, "");
    }
}

// What the command's error text holds afterwards.
enum class Text { Empty, Unchanged, Sense, ScsiStatus, Status };

// Checks errorText against the form that text names. report is the QZ_SATA's extendedError, which
// the Sense, ScsiStatus and Status forms embed after the fixed prefix; Unchanged only holds if the
// caller preset errorText to "stale".
void ExpectErrorText(const AtaCommand& command, const std::string& report, Text text, const char* keyText)
{
    const std::string prefix = "Device IOCTL could not be properly executed.  ";
    switch (text) {
    case Text::Empty:
        EXPECT_STREQ(command.errorText, "");
        break;
    case Text::Unchanged:
        EXPECT_STREQ(command.errorText, "stale");
        break;
    case Text::Sense:
        EXPECT_EQ(std::string(command.errorText),
                  prefix + "\n Sense Key: " + keyText + "\n Status: \n" + report + "\n");
        break;
    case Text::ScsiStatus:
        EXPECT_EQ(std::string(command.errorText), prefix + "\n Status: \n" + report + "\n");
        break;
    case Text::Status:
        // The Status form puts the report straight after two spaces and a newline, with no Status
        // heading and no trailing newline.
        EXPECT_EQ(std::string(command.errorText), prefix + "  \n" + report);
        break;
    }
}

// A command that ends with sense data, answered by a drive that sends failed
// commands' sense in descriptor format (72h) or in fixed format as Linux 6.1
// (70h) and 6.12 (F0h, VALID set) build it.
struct SenseCase {
    const char* name;
    int32_t method;
    uint8_t key;
    uint8_t asc;
    uint8_t ascq;
    // result is the code that Send_ATA_Command must return; keyText is the sense-key wording
    // expected under Text::Sense.
    uint32_t result;
    Text text;
    const char* keyText = nullptr;
    // The SCSI status the drive ends with: 0x02 unless a row overrides it, as CommandTerminated
    // does with 0x22.
    uint8_t scsiStatus = 0x02;
    bool qualifierWritten = true;  // false: the sense ends just before the qualifier
    std::optional<uint8_t> responseCode = std::nullopt;  // none: the drive's format
    // Set only by InfoFlagsClear, which expects result 0 and errorText untouched even though its
    // sense carries key 4.
    bool infoClear = false;
};

// True for 70h, 71h, F0h and F1h. Masking with 7Eh drops bits 7 and 0, so F0h & 7Eh = 70h, while
// 72h and 73h both give 72h and count as descriptor format.
bool IsFixedFormat(uint8_t responseCode)
{
    return (responseCode & 0x7E) == 0x70;
}

// Names a combined case by its row name and the drive's sense format in hex.
void PrintTo(const std::tuple<SenseCase, uint8_t>& c, std::ostream* os)
{
    *os << std::get<0>(c).name << "/" << std::hex << int(std::get<1>(c));
}

class PassThroughSense : public SimulatedDrivesTest,
                         public testing::WithParamInterface<std::tuple<SenseCase, uint8_t>> {};

TEST_P(PassThroughSense, ResultCodeAndErrorText)
{
    // driveFormat is the second tuple element, so every sense row runs once for each drive format:
    // 72h, 70h and F0h.
    const auto& [c, driveFormat] = GetParam();
    sim::SimulatedDrive& drive = bed.addDrive(1);
    drive.setFailureSenseFormat(driveFormat);
    sim::Fault fault;
    // A row's own responseCode overrides the drive's format; for example, FixedDeferred (71h) is
    // laid out as fixed sense even on a 72h drive.
    const uint8_t format = c.responseCode.value_or(driveFormat);
    // The qualifier sits at byte 13 of fixed sense and at byte 3 of descriptor sense. When
    // qualifierWritten is false, the written length stops at that byte (13 on a 70h drive), so the
    // qualifier is never sent; otherwise 22 bytes are written.
    const uint8_t qualifierAt = IsFixedFormat(format) ? 13 : 3;
    fault.sense = sim::SenseSpec{c.key, c.asc, c.ascq, uint8_t(c.qualifierWritten ? 22 : qualifierAt), c.scsiStatus,
                                 c.responseCode};
    fault.infoClear = c.infoClear;
    drive.injectFault(fault);
    QZ_SATA sata("/dev/sg1");
    auto command = Identify(c.method);
    // Preset text that lets the Unchanged rows show the call left errorText alone.
    snprintf(command->errorText, sizeof command->errorText, "stale");

    EXPECT_EQ(sata.Send_ATA_Command(command.get()), c.result);
    // osError stays 0 on every sense row, because the request itself completed.
    EXPECT_EQ(command->osError, 0);
    ExpectErrorText(*command, sata.extendedError, c.text, c.keyText);
}

// 26 rows times 3 drive formats. Key 5 reads "Invalid Operation" when ASC 20h comes with qualifier
// 0 or with the qualifier not written, and "Illegal request" when the qualifier is 1. Keys 0 and 1
// return 0 and clear the stale text, and an unknown format (05h) falls back to the ScsiStatus
// form.
INSTANTIATE_TEST_SUITE_P(
    Matrix, PassThroughSense,
    testing::Combine(
        testing::Values(
            SenseCase{"NotReady", 1, 2, 0, 0, 0x11000001, Text::Sense, "Device Not Ready"},
            SenseCase{"MediumError", 1, 3, 0, 0, 0x11000001, Text::Sense, "Medium error"},
            SenseCase{"HardwareError", 1, 4, 0, 0, 0x11000001, Text::Sense, "Hardware error"},
            SenseCase{"InvalidOperation", 1, 5, 0x20, 0, 0x11000001, Text::Sense, "Invalid Operation"},
            SenseCase{"IllegalRequest", 1, 5, 0x20, 1, 0x11000001, Text::Sense, "Illegal request"},
            SenseCase{"QualifierNotWritten", 1, 5, 0x20, 1, 0x11000001, Text::Sense, "Invalid Operation", 0x02,
                      false},
            SenseCase{"UnitAttention", 1, 6, 0, 0, 0x11000001, Text::Sense, "Unit attention"},
            SenseCase{"BlankCheck", 1, 8, 0, 0, 0x11000001, Text::Sense, "Blank Check"},
            SenseCase{"Aborted", 1, 11, 0, 0, 0x11000001, Text::Sense, "Command aborted"},
            SenseCase{"AbortedOn16", 3, 11, 0, 0, 0x11000001, Text::Sense, "Command aborted"},
            SenseCase{"CommandTerminated", 1, 4, 0, 0, 0x11000011, Text::Sense, "Hardware error", 0x22},
            // Keys with which a command does not complete either.
            SenseCase{"DataProtect", 1, 7, 0, 0, 0x11000001, Text::Sense, "Data Protect"},
            SenseCase{"DataProtectOn16", 3, 7, 0, 0, 0x11000001, Text::Sense, "Data Protect"},
            SenseCase{"VendorSpecific", 1, 9, 0, 0, 0x11000001, Text::Sense, "Vendor Specific"},
            SenseCase{"CopyAborted", 1, 10, 0, 0, 0x11000001, Text::Sense, "Copy Aborted"},
            SenseCase{"EqualComparison", 1, 12, 0, 0, 0x11000001, Text::Sense, "Equal Comparison"},
            SenseCase{"VolumeOverflow", 1, 13, 0, 0, 0x11000001, Text::Sense, "Volume Overflow"},
            SenseCase{"Miscompare", 1, 14, 0, 0, 0x11000001, Text::Sense, "Miscompare"},
            SenseCase{"Reserved", 1, 15, 0, 0, 0x11000001, Text::Sense, "Reserved"},
            // A completed command.
            SenseCase{"NoSenseIsNoError", 1, 0, 0, 0x1D, 0, Text::Empty},
            SenseCase{"RecoveredIsNoError", 1, 1, 0, 0x1D, 0, Text::Empty},
            SenseCase{"RecoveredIsNoErrorOn16", 3, 1, 0, 0x1D, 0, Text::Empty},
            // Deferred errors in either format, and sense in no format known.
            SenseCase{"FixedDeferred", 1, 4, 0, 0, 0x11000001, Text::Sense, "Hardware error", 0x02, true, 0x71},
            SenseCase{"DescriptorDeferred", 1, 4, 0, 0, 0x11000001, Text::Sense, "Hardware error", 0x02, true, 0x73},
            SenseCase{"UnknownSenseFormat", 1, 1, 0, 0, 0x11000001, Text::ScsiStatus, nullptr, 0x02, true, 0x05},
            // The driver found nothing abnormal: no check applies.
            SenseCase{"InfoFlagsClear", 1, 4, 0, 0, 0, Text::Unchanged, nullptr, 0x02, true, std::nullopt, true}),
        testing::Values(uint8_t{0x72}, uint8_t{0x70}, uint8_t{0xF0})),
    [](const auto& info) {
        // The drive format is appended as two hex digits, because gtest test names may hold only
        // letters, digits and underscores.
        char format[8];
        snprintf(format, sizeof format, "%02X", std::get<1>(info.param));
        return std::string(std::get<0>(info.param).name) + "_" + format;
    });

// Exactly three sense bytes: nothing beyond the key is read, whatever the
// buffer holds after them.
TEST_F(SimulatedDrivesTest, ThreeSenseBytesGiveAKeyAlone)
{
    // Nodes 0 to 2 each get their own drive and format, so the three faults never share a journal.
    const uint8_t formats[] = {0x72, 0x70, 0xF0};
    for (int node = 0; node < 3; ++node) {
        const uint8_t format = formats[node];
        sim::SimulatedDrive& drive = bed.addDrive(node);
        drive.setFailureSenseFormat(format);
        sim::Fault fault;
        // Only three bytes are written. Descriptor sense has its ASC 20h at byte 2, so it reads
        // "Invalid Operation"; fixed sense keeps its ASC at byte 12, which is unwritten, so it
        // reads "Illegal request".
        fault.sense = sim::SenseSpec{5, 0x20, 0, 3};
        drive.injectFault(fault);
        QZ_SATA sata(sim::SimTestbed::nodePath(node).c_str());
        auto command = Identify(ATA_METHOD_PASSTHROUGH12);
        EXPECT_EQ(sata.Send_ATA_Command(command.get()), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
        // Descriptor sense holds the additional sense code in its third byte.
        EXPECT_THAT(command->errorText,
                    testing::StartsWith(std::string("Device IOCTL could not be properly executed.  \n Sense Key: ") +
                                        (format == 0x72 ? "Invalid Operation" : "Illegal request") + "\n"))
            << int(format);
    }
}

// Fewer than three sense bytes hold no key in any format, whatever the buffer
// holds where the key would be: the check condition fails with its own code
// and no sense key. Either the drive writes two bytes (the buffer beyond them
// holds E5h, key 5 in its low bits), or the driver reports two of the bytes
// the drive wrote (byte 2 holds key 5 itself).
TEST_F(SimulatedDrivesTest, FewerThanThreeSenseBytesGiveNoKey)
{
    struct Case {
        uint8_t format;
        bool driverReportsTwo;
    };
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    // Each format twice: once with the drive writing two bytes, once with the driver reporting two
    // of the 22 bytes the drive wrote.
    for (const Case& c : {Case{0x70, false}, Case{0x70, true}, Case{0xF0, false}, Case{0xF0, true},
                          Case{0x72, false}, Case{0x72, true}}) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.format) << (c.driverReportsTwo ? " reported" : " written"));
        sim::Fault fault;
        // With driverReportsTwo, the drive writes 22 bytes but senseBytesReported caps the
        // driver's count at 2, so key 5 is in the buffer yet must not be read.
        fault.sense = sim::SenseSpec{5, 0x20, 0, uint8_t(c.driverReportsTwo ? 22 : 2), 0x02, c.format};
        if (c.driverReportsTwo)
            fault.senseBytesReported = 2;
        drive.injectFault(fault);
        auto command = Identify(ATA_METHOD_PASSTHROUGH12);

        EXPECT_EQ(sata.Send_ATA_Command(command.get()), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
        const std::string report = sata.extendedError;
        ExpectErrorText(*command, report, Text::ScsiStatus, nullptr);
        // Row 2 shows 0: the report prints only the bytes the driver wrote, even when the buffer
        // holds a key at that position.
        EXPECT_THAT(report, testing::HasSubstr("  2 -        Not Ready:   0 (0x00)    OK\n"));
        // sbLenWr is the driver's written-sense count in the last journal entry; both variants
        // must show 2.
        EXPECT_EQ(drive.journal().back().reply.sbLenWr, 2);
    }
}

// The report shows the sense bytes that the driver wrote, zeros after them.
TEST_F(SimulatedDrivesTest, ReportShowsOnlyTheSenseBytesWritten)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setFailureSenseFormat(0xF0);
    sim::Fault fault;
    // On an F0h drive, 13 written bytes stop just before the qualifier at byte 13. ASCQ 1 is never
    // sent, so the key reads "Invalid Operation" and report row 13 shows 0, while row 12 shows the
    // ASC 20h.
    fault.sense = sim::SenseSpec{5, 0x20, 0x01, 13};
    drive.injectFault(fault);
    QZ_SATA sata("/dev/sg0");
    auto command = Identify(ATA_METHOD_PASSTHROUGH12);
    EXPECT_EQ(sata.Send_ATA_Command(command.get()), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    EXPECT_THAT(command->errorText, testing::HasSubstr(" Sense Key: Invalid Operation\n"));
    const std::string report = sata.extendedError;
    EXPECT_THAT(report, testing::HasSubstr("  0 -         No Sense: 240 (0xF0)    FAIL\n"
                                           "  1 -  Recovered Error:   0 (0x00)    OK\n"
                                           "  2 -        Not Ready:   5 (0x05)    FAIL\n"));
    EXPECT_THAT(report, testing::HasSubstr(" 12 - Equal Comparison:  32 (0x20)    NA\n"
                                           " 13 -  Volume Overflow:   0 (0x00)    NA\n"
                                           " 14 -       Miscompare:   0 (0x00)    OK\n"
                                           " 15 -         Reserved:   0 (0x00)    NA\n"));
}

struct StatusCase {
    const char* name;
    int32_t method;
    sim::Fault fault;
    uint32_t result;
    Text text;
    // The osError expected after the call: 0 for the SCSI-status rows, and the raw host or driver
    // status for the rows that fail on it.
    int32_t osError;
};

// A fault that sets only the host and driver status words of the sg header.
sim::Fault StatusFault(uint16_t host, uint16_t driver)
{
    sim::Fault f;
    f.hostStatus = host;
    f.driverStatus = driver;
    return f;
}

// The command ends with a SCSI status and no sense data.
sim::Fault ScsiStatusFault(uint8_t status)
{
    sim::Fault f;
    f.scsiStatus = status;
    return f;
}

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class PassThroughStatus : public SimulatedDrivesTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(PassThroughStatus, ResultCodeAndErrorText)
{
    const StatusCase& c = GetParam();
    sim::SimulatedDrive& drive = bed.addDrive(1);
    drive.injectFault(c.fault);
    QZ_SATA sata("/dev/sg1");
    auto command = Identify(c.method);
    snprintf(command->errorText, sizeof command->errorText, "stale");

    EXPECT_EQ(sata.Send_ATA_Command(command.get()), c.result);
    EXPECT_EQ(command->osError, c.osError);
    ExpectErrorText(*command, sata.extendedError, c.text, nullptr);
}

// Host rows expect 0x12000000 plus the host status and driver rows 0x13000000 plus the driver
// status, though driver 0x26 returns the same 0x13000006 as 0x06 while osError keeps 0x26. When
// both are set, the driver's code wins. Host status 7 passes on the 12-byte path but fails on the
// 16-byte one, and driver status 08h alone leaves the command successful.
INSTANTIATE_TEST_SUITE_P(
    Matrix, PassThroughStatus,
    testing::Values(
        // SCSI statuses without sense data: never a completed command.
        StatusCase{"Busy", 1, ScsiStatusFault(0x08), 0x11000003, Text::ScsiStatus, 0},
        StatusCase{"BusyOn16", 3, ScsiStatusFault(0x08), 0x11000003, Text::ScsiStatus, 0},
        StatusCase{"ReservationConflict", 1, ScsiStatusFault(0x18), 0x11000006, Text::ScsiStatus, 0},
        StatusCase{"TaskSetFull", 1, ScsiStatusFault(0x28), 0x11000008, Text::ScsiStatus, 0},
        StatusCase{"AcaActive", 1, ScsiStatusFault(0x30), 0x11000018, Text::ScsiStatus, 0},
        StatusCase{"TaskAborted", 3, ScsiStatusFault(0x40), 0x11000020, Text::ScsiStatus, 0},
        StatusCase{"CheckConditionWithoutSense", 1, ScsiStatusFault(0x02), 0x11000001, Text::ScsiStatus, 0},
        StatusCase{"TerminatedWithoutSense", 1, ScsiStatusFault(0x22), 0x11000011, Text::ScsiStatus, 0},
        // Host and driver statuses.
        StatusCase{"HostStatus7PassesOn12", 1, StatusFault(7, 0), 0, Text::Unchanged, 0},
        StatusCase{"HostStatus7FailsOn16", 3, StatusFault(7, 0), 0x12000007, Text::Status, 7},
        StatusCase{"HostStatus3", 1, StatusFault(3, 0), 0x12000003, Text::Status, 3},
        StatusCase{"DriverSenseAloneIsNoError", 1, StatusFault(0, 0x08), 0, Text::Unchanged, 0},
        StatusCase{"DriverTimeout", 1, StatusFault(0, 0x06), 0x13000006, Text::Status, 6},
        StatusCase{"DriverTimeoutOn16", 3, StatusFault(0, 0x26), 0x13000006, Text::Status, 0x26},
        StatusCase{"HostAndDriverGiveTheDrivers", 1, StatusFault(3, 0x06), 0x13000006, Text::Status, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// EIO from the request comes back unchanged both as the result and as osError; errorText quotes
// the OS text together with the number.
TEST_F(SimulatedDrivesTest, FailedIoctlReturnsTheErrorNumber)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    const std::string text = "Device IOCTL could not be properly executed.  OS reported: 'Input/output error' (5)";
    for (int32_t method : {ATA_METHOD_PASSTHROUGH12, ATA_METHOD_PASSTHROUGH16}) {
        sim::Fault fault;
        fault.errnoValue = EIO;
        drive.injectFault(fault);
        auto command = Identify(method);
        StdoutCapture out;
        EXPECT_EQ(sata.Send_ATA_Command(command.get()), static_cast<uint32_t>(EIO));
        EXPECT_EQ(command->errorText, text);
        EXPECT_EQ(command->osError, EIO);
        // Printed whatever the debug mask, by the 12-byte path only.
        EXPECT_EQ(out.finish(), method == ATA_METHOD_PASSTHROUGH12 ? "0. " + text : "");
        EXPECT_THAT(sata.extendedError, testing::HasSubstr(" Extended Error data:"))
            << "the report is rebuilt after a failed request";
    }
}

// A node with no sg driver behind it makes the request fail with ENOTTY, which is returned as the
// result.
TEST_F(SimulatedDrivesTest, NodeWithoutSgDriverFailsTheRequest)
{
    bed.addNode(4);
    QZ_SATA sata("/dev/sg4");
    auto command = Identify(ATA_METHOD_PASSTHROUGH12);
    StdoutCapture out;
    EXPECT_EQ(sata.Send_ATA_Command(command.get()), static_cast<uint32_t>(ENOTTY));
}

TEST_F(SimulatedDrivesTest, OpenFailureKeepsThePreviousReport)
{
    bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    auto first = Identify(ATA_METHOD_PASSTHROUGH12);
    ASSERT_EQ(sata.Send_ATA_Command(first.get()), 0u);
    const std::string previous = sata.extendedError;

    // After one successful send the node disappears. Opening then fails on both paths with
    // QZ_SATA_DEVICE_NOT_PRESENT_ERROR and osError -1, and extendedError keeps the earlier
    // request's report.
    bed.removeNode(0);
    for (int32_t method : {ATA_METHOD_PASSTHROUGH12, ATA_METHOD_PASSTHROUGH16}) {
        auto command = Identify(method);
        EXPECT_EQ(sata.Send_ATA_Command(command.get()), QZ_SATA_DEVICE_NOT_PRESENT_ERROR);
        EXPECT_STREQ(command->errorText, "Could not open target device: /dev/sg0\n");
        EXPECT_EQ(command->osError, -1);
        EXPECT_EQ(sata.extendedError, previous);
    }
}

TEST_F(SimulatedDrivesTest, DryRunSendsNothing)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    // A dry run returns 0, prints nothing and sends no request to the drive.
    auto command = Identify(ATA_METHOD_DRYRUN);
    StdoutCapture out;
    EXPECT_EQ(sata.Send_ATA_Command(command.get()), 0u);
    EXPECT_EQ(out.finish(), "");
    EXPECT_TRUE(drive.journal().empty());
}

TEST_F(SimulatedDrivesTest, UnknownMethodSendsNothing)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    // Method 7 is unknown: the send fails with the invalid-parameter code and nothing reaches the
    // drive. Its message is printed only once DEBUG_COMMAND_TRACE is set.
    auto command = Identify(7);
    {
        StdoutCapture out;
        EXPECT_EQ(sata.Send_ATA_Command(command.get()), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
        EXPECT_EQ(out.finish(), "");
    }
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    sata.Send_ATA_Command(command.get());
    EXPECT_EQ(out.finish(),
              "Send_ATA_Command: Cannot send the requested ATA Command.  ERROR: Unknown method for send: <7>\n");
    EXPECT_TRUE(drive.journal().empty());
}

// The report written out from its formats, for IDENTIFY completed with the
// descriptor sense that the drive returns.
TEST_F(SimulatedDrivesTest, ExtendedErrorReportOfTheTwelveBytePath)
{
    // The drive returns descriptor sense (72h) even for the successful IDENTIFY, so the 12-byte
    // report lists all 16 sense rows. The trace text set on the fixture is copied in verbatim.
    bed.addDrive(0);
    trace.setText("kernel: one\nkernel: two\n");
    QZ_SATA sata("/dev/sg0");
    auto command = Identify(ATA_METHOD_PASSTHROUGH12);
    ASSERT_EQ(sata.Send_ATA_Command(command.get()), 0u);

    // Layout: a 99-tilde rule, the heading, a 65-tilde rule, five register and status lines, the
    // sense table framed by 14-tilde rules, another 65-tilde rule, the trace under a 16-tilde
    // rule, and a closing 99-tilde rule followed by two newlines.
    std::string expected = "\n\n" + Repeat('~', 99) + "\n" + " Extended Error data:\n" + Repeat('~', 65) + "\n" +
                           "          ATA COMMAND : 0x00EC  (236) \n" + "          ATA FEATURE : 0x0000  (0) \n" +
                           "         Device Status: 0x0001  (1) \n" + "         Driver Status: 0x0008  (8) \n" +
                           "           Host Status: 0x0000  (0) \n" + "~~~~~~~~~~~~~~\n" + " Sense Data: \n" +
                           "~~~~~~~~~~~~~~\n" +
                           "  0 -         No Sense: 114 (0x72)    OK\n"
                           "  1 -  Recovered Error:   0 (0x00)    OK\n"
                           "  2 -        Not Ready:   0 (0x00)    OK\n"
                           "  3 -     Medium Error:   0 (0x00)    OK\n"
                           "  4 -   Hardware Error:   0 (0x00)    OK\n"
                           "  5 -  Illegal Request:   0 (0x00)    OK\n"
                           "  6 -   Unit Attention:   0 (0x00)    OK\n"
                           "  7 -     Data Protect:  14 (0x0E)    OK\n"
                           "  8 -      Blank Check:   9 (0x09)    OK\n"
                           "  9 -  Vendor Specific:  12 (0x0C)    OK\n"
                           " 10 -     Copy Aborted:   0 (0x00)    OK\n"
                           " 11 -  Aborted Command:   0 (0x00)    OK\n"
                           " 12 - Equal Comparison:   0 (0x00)    NA\n"
                           " 13 -  Volume Overflow:   1 (0x01)    NA\n"
                           " 14 -       Miscompare:   0 (0x00)    OK\n"
                           " 15 -         Reserved:   0 (0x00)    NA\n" +
                           Repeat('~', 65) + "\n" + " System Trace:\n" + "~~~~~~~~~~~~~~~~\n" +
                           "kernel: one\nkernel: two\n" + Repeat('~', 99) + "\n\n";
    EXPECT_EQ(sata.extendedError, expected);
}

TEST_F(SimulatedDrivesTest, ExtendedErrorReportOfTheSixteenBytePathHasNoSenseSection)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    // Host status 7 makes the 16-byte path fail with 0x12000007. The report carries feature 0x12
    // and host status 7, and goes straight from the status lines to the trace heading; the empty
    // trace leaves nothing under that heading.
    drive.injectFault(StatusFault(7, 0));
    trace.setText("");
    QZ_SATA sata("/dev/sg0");
    auto command = Identify(ATA_METHOD_PASSTHROUGH16);
    command->feature = 0x12;
    EXPECT_EQ(sata.Send_ATA_Command(command.get()), 0x12000007u);
    std::string expected = "\n\n" + Repeat('~', 99) + "\n" + " Extended Error data:\n" + Repeat('~', 65) + "\n" +
                           "          ATA COMMAND : 0x00EC  (236) \n" + "          ATA FEATURE : 0x0012  (18) \n" +
                           "         Device Status: 0x0000  (0) \n" + "         Driver Status: 0x0000  (0) \n" +
                           "           Host Status: 0x0007  (7) \n" + " System Trace:\n" + "~~~~~~~~~~~~~~~~\n" +
                           Repeat('~', 99) + "\n\n";
    EXPECT_EQ(sata.extendedError, expected);
}

TEST_F(SimulatedDrivesTest, LongSystemTraceNeverOverflowsTheReport)
{
    bed.addDrive(0);
    std::string kernelLog;
    // 400 lines of 75 to 77 bytes each, about 30 KB, which the report has to trim to stay under
    // 4096 bytes.
    for (int i = 0; i < 400; ++i)
        kernelLog += "[" + std::to_string(i) + "] " + Repeat('k', 70) + "\n";
    trace.setText(kernelLog);
    QZ_SATA sata("/dev/sg0");
    for (int32_t method : {ATA_METHOD_PASSTHROUGH12, ATA_METHOD_PASSTHROUGH16}) {
        auto command = Identify(method);
        sata.Send_ATA_Command(command.get());
        const std::string report = sata.extendedError;
        EXPECT_LT(report.size(), 4096u);
        const std::string heading = " System Trace:\n~~~~~~~~~~~~~~~~\n";
        const size_t traceStart = report.find(heading) + heading.size();
        // 101 is the closing rule (99 tildes plus two newlines), so tail is exactly the trace text
        // that was kept.
        const std::string tail = report.substr(traceStart, report.size() - traceStart - 101);
        EXPECT_THAT(report, testing::EndsWith(Repeat('~', 99) + "\n\n"));
        ASSERT_FALSE(tail.empty());
        EXPECT_EQ(tail[0], '\n') << "the trace starts at a line boundary";
        EXPECT_EQ(kernelLog.substr(kernelLog.size() - tail.size()), tail) << "the end of the log is kept";
        EXPECT_LE(traceStart + tail.size(), 3946u);
    }
}

TEST_F(SimulatedDrivesTest, FailingTraceLeavesOnlyTheHeadings)
{
    bed.addDrive(0);
    // A trace source built to fail leaves the trace heading followed directly by the closing rule.
    FixedSystemTrace failing("", true);
    QZ_SATA sata("/dev/sg0");
    auto command = Identify(ATA_METHOD_PASSTHROUGH12);
    sata.Send_ATA_Command(command.get());
    const std::string report = sata.extendedError;
    const std::string ending = " System Trace:\n~~~~~~~~~~~~~~~~\n" + Repeat('~', 99) + "\n\n";
    EXPECT_THAT(report, testing::EndsWith(ending));
}

TEST_F(SimulatedDrivesTest, DebugBitPrintsDumpsReportAndStatusLines)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.injectFault(StatusFault(3, 0));
    QZ_SATA sata("/dev/sg0");
    // With DEBUG_COMMAND_TRACE set, a host-status failure prints, in order, the before-send dump,
    // the full report, the host error line and the after-return dump; 301989891 is 0x12000003 in
    // decimal.
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    auto command = Identify(ATA_METHOD_PASSTHROUGH12);
    StdoutCapture out;
    sata.Send_ATA_Command(command.get());
    const std::string printed = out.finish();
    const size_t before = printed.find("ATA CMD: Identify (Before Send) START:");
    const size_t report = printed.find(std::string(sata.extendedError) + "\n");
    const size_t host = printed.find("***   Host ERROR Status: 301989891 (12000003)\n");
    const size_t after = printed.find("ATA CMD: Identify (After Return) START:");
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(report, std::string::npos);
    ASSERT_NE(host, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    EXPECT_LT(before, report);
    EXPECT_LT(report, host);
    EXPECT_LT(host, after);
}
