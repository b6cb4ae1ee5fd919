/*
 * Tests DiagnosticsCommand, which holds an SCT vendor command's data together with its AtaCommand,
 * and SCTRequest and SCTResponse, which set that command up as a SMART WRITE LOG E0h or READ LOG
 * E1h transfer. The data starts with the action and function codes. A single sector lives in the
 * AtaCommand's own sector field, and more sectors sit in a separate buffer. Copies, requests and
 * responses made from a command share one state, so a response reads into its request's buffer.
 * takeData hands the data out and falls back to one sector. The last test runs request, status
 * wait and response against a simulated drive.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DriveTestSupport.h"
#include "ThrownText.h"
#include "drive/DiagnosticsCommand.h"
#include "drive/QZ_SATA.h"

using Tarvomeld::DiagnosticsCommand;
using Tarvomeld::SCTRequest;
using Tarvomeld::SCTResponse;

namespace {

// sectors is the count passed to the constructor; length and count are the transfer length in
// bytes and the count register the test expects for it.
struct LayoutCase {
    unsigned int sectors;
    uint32_t length;
    uint8_t count;
};

class CommandLayout : public testing::TestWithParam<LayoutCase> {};

class DiagnosticsCommandOnDrive : public SimulatedDrivesTest {};

// The registers of a SMART READ LOG or WRITE LOG of the given log.
void ExpectSmartLogTransfer(const AtaCommand& ata, int32_t flags, uint8_t feature, uint8_t log)
{
    EXPECT_EQ(ata.flags, flags);
    EXPECT_EQ(ata.protocol, ATA_PROTOCOL_PIO);
    EXPECT_EQ(ata.timeoutMs, 5000);
    EXPECT_EQ(ata.feature, feature);
    EXPECT_EQ(ata.lbaLow, log);
    EXPECT_EQ(ata.lbaMid, 0x4F);
    EXPECT_EQ(ata.lbaHigh, 0xC2);
    EXPECT_EQ(ata.command, 0xB0);
}

// Copies from begin() to end(), so the vector's size follows the command's transfer length.
std::vector<uint8_t> Bytes(const DiagnosticsCommand& command)
{
    return std::vector<uint8_t>(command.begin(), command.end());
}

}  // namespace

// The data starts with the action and function codes, little-endian, and is
// zero after them; one sector lives in the command's own sector.
TEST_P(CommandLayout, CodesLengthAndCount)
{
    // Action C034h is stored as 34 C0 and function 1 as 01. The data lies in ata.sector only for
    // 512 bytes, from 0 or 1 sectors; 2 sectors give 1024 bytes in a separate buffer with count 2.
    // dataAt(length) is the one-past-end pointer, and one more throws.
    const LayoutCase& c = GetParam();
    const DiagnosticsCommand command(0xC034, 1, "C034 Read Flash ID", c.sectors);
    std::vector<uint8_t> expected(c.length, 0);
    expected[0] = 0x34;
    expected[1] = 0xC0;
    expected[2] = 0x01;
    EXPECT_EQ(Bytes(command), expected);
    const AtaCommand& ata = command.ataCommand();
    EXPECT_EQ(ata.length, c.length);
    EXPECT_EQ(command.size(), c.length);
    EXPECT_EQ(ata.sectorCount, c.count);
    EXPECT_EQ(ata.data == ata.sector, c.length == 512);
    EXPECT_EQ(ata.method, ATA_METHOD_PASSTHROUGH12);
    EXPECT_EQ(ata.flags, ATA_FLAGS_DATA_OUT);
    EXPECT_EQ(ata.protocol, ATA_PROTOCOL_PIO);
    EXPECT_EQ(ata.timeoutMs, 5000);
    EXPECT_STREQ(ata.name, "C034 Read Flash ID");
    EXPECT_EQ(command.actionCode(), 0xC034);
    EXPECT_EQ(command.functionCode(), 1);
    EXPECT_EQ(command.dataAt(c.length), command.end());
    EXPECT_EQ(ThrownText([&] { command.dataAt(c.length + 1); }), "Index out of range");
}

// Zero sectors behave as one, and 255 is the largest count the eight-bit register holds, giving
// 130560 bytes.
INSTANTIATE_TEST_SUITE_P(Sectors, CommandLayout,
                         testing::Values(LayoutCase{0, 512, 1}, LayoutCase{1, 512, 1}, LayoutCase{2, 1024, 2},
                                         LayoutCase{255, 255 * 512, 255}));

// The count register has eight bits: a larger count would make it disagree
// with the transfer length.
TEST(DiagnosticsCommand, SectorCountAbove255IsRefused)
{
    // The exception text is compared exactly as thrown, with the received and the maximum count.
    EXPECT_EQ(ThrownText([] { DiagnosticsCommand(0xC034, 0, "x", 256); }),
              "Invalid sector countReceived:256. Maximum:255");
}

TEST(DiagnosticsCommand, LongNameIsCutAndTerminated)
{
    // A 70-character name keeps its first 63 characters, which leaves room in the name field for
    // the terminating null.
    const DiagnosticsCommand command(1, 2, std::string(70, 'n'), 1);
    EXPECT_EQ(std::string(command.ataCommand().name), std::string(63, 'n'));
}

TEST(DiagnosticsCommand, CopiesShareOneState)
{
    // Copy construction and assignment both share state: a byte written through the copy shows in
    // the original and in the assigned object. Assignment gives up the assigned object's own
    // two-sector state in favour of the original's AtaCommand.
    DiagnosticsCommand original(0xC03B, 0, "first", 1);
    DiagnosticsCommand copy(original);
    DiagnosticsCommand assigned(0x1111, 1, "other", 2);
    assigned = original;
    *copy.dataAt(4) = 0x5A;
    EXPECT_EQ(*original.dataAt(4), 0x5A);
    EXPECT_EQ(*assigned.dataAt(4), 0x5A);
    EXPECT_EQ(&assigned.ataCommand(), &original.ataCommand());
}

// A response is a handle on its request: the registers become those of SMART
// READ LOG E1h for both, while count, length and data pointer stay.
TEST(DiagnosticsCommand, RequestAndResponseSetUpOneCommand)
{
    // The request is a data-out write of log E0h with feature D6h. Building the response on it
    // switches the same AtaCommand to a data-in read of log E1h with feature D5h, while count 2,
    // length 1024 and the buffer stay.
    SCTRequest request(0xC03B, 1, "C03B", 2);
    AtaCommand& ata = request.ataCommand();
    ExpectSmartLogTransfer(ata, ATA_FLAGS_DATA_OUT, 0xD6, 0xE0);
    uint8_t* data = ata.data;

    SCTResponse response(request);
    EXPECT_EQ(&response.ataCommand(), &ata);
    ExpectSmartLogTransfer(ata, ATA_FLAGS_DATA_IN, 0xD5, 0xE1);
    EXPECT_EQ(ata.sectorCount, 2);
    EXPECT_EQ(ata.length, 1024u);
    EXPECT_EQ(ata.data, data);

    *response.dataAt(1000) = 0x77;
    EXPECT_EQ(*request.dataAt(1000), 0x77);

    // A command built first and set up as a request afterwards shares its state.
    DiagnosticsCommand plain(0xC034, 0, "plain", 1);
    // A plain command becomes a request in place: the request uses the command's AtaCommand, whose
    // feature turns to D6h.
    SCTRequest made(plain);
    EXPECT_EQ(&made.ataCommand(), &plain.ataCommand());
    EXPECT_EQ(plain.ataCommand().feature, 0xD6);
}

TEST(DiagnosticsCommand, TakingOneSectorCopiesItAndEmptiesTheCommand)
{
    // The single sector lives in the AtaCommand's sector field, so takeData returns a copy of it.
    // Afterwards the command has no data to index, although size and count still describe one
    // sector.
    DiagnosticsCommand command(0xC034, 1, "C034 Read Flash ID", 1);
    const std::vector<uint8_t> data = command.takeData();
    ASSERT_EQ(data.size(), 512u);
    EXPECT_EQ(data[0], 0x34);
    EXPECT_EQ(data[2], 0x01);
    EXPECT_EQ(ThrownText([&] { command.functionCode(); }), "Index out of range");
    EXPECT_EQ(command.dataAt(0), command.begin());
    EXPECT_EQ(ThrownText([&] { command.dataAt(1); }), "Index out of range");
    EXPECT_EQ(command.size(), 512u);
    EXPECT_EQ(command.ataCommand().sectorCount, 1);
}

TEST(DiagnosticsCommand, TakingSeveralSectorsHandsTheBufferOver)
{
    // With two sectors the separate buffer itself is handed over. The command falls back to its
    // own sector, with length 512 and count 1.
    DiagnosticsCommand command(0xC03B, 1, "C03B", 2);
    const uint8_t* buffer = command.begin();
    const std::vector<uint8_t> data = command.takeData();
    EXPECT_EQ(data.size(), 1024u);
    EXPECT_EQ(data.data(), buffer) << "the buffer is moved, not copied";
    const AtaCommand& ata = command.ataCommand();
    EXPECT_EQ(ata.data, ata.sector);
    EXPECT_EQ(ata.length, 512u);
    EXPECT_EQ(ata.sectorCount, 1);
    EXPECT_EQ(ThrownText([&] { command.functionCode(); }), "Index out of range");
}

// The pattern of the vendor commands built on these objects: a request of two
// sectors, the status wait, then the response reads the reply into the same
// buffer.
TEST_F(DiagnosticsCommandOnDrive, TwoSectorRequestAndResponseReachTheDrive)
{
    // The vendor action for C03Bh function 1 records the key sector and returns a 1024-byte reply,
    // which the response must read back.
    sim::SimulatedDrive& drive = bed.addDrive(0);
    std::vector<uint8_t> reply(1024);
    // Multiplying by 7 and adding 3 gives a pattern unlike the request's zeros, so a byte the
    // response fails to copy shows up.
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> keySeen;
    drive.setVendorAction(0xC03B, 1, {[&](const sim::Sector& key) {
                              keySeen.assign(key.begin(), key.end());
                              return sim::SctResult{0, reply};
                          }});
    QZ_SATA sata("/dev/sg0");

    SCTRequest request(0xC03B, 1, "C03B Test", 2);
    *request.dataAt(4) = 0x05;
    *request.dataAt(600) = 0x66;
    ASSERT_EQ(sata.Send_ATA_Command(&request.ataCommand()), 0u);
    uint32_t status = 1;
    ASSERT_TRUE(sata.Check_For_SCT_Response(4, request.actionCode(), request.functionCode(), 0, &status));
    SCTResponse response(request);
    ASSERT_EQ(sata.Send_ATA_Command(&response.ataCommand()), 0u);
    // The response read into the request's buffer, so the request's bytes are now the reply.
    EXPECT_EQ(Bytes(request), reply);

    const std::vector<sim::JournalEntry> journal = drive.journal();
    ASSERT_FALSE(journal.empty());
    const sim::JournalEntry& write = journal.front();
    // The first journal entry is the 1024-byte key write with count 2. The drive treats only its
    // first 512 bytes as the key sector, while byte 600 of the second sector still reaches it in
    // dataOut.
    EXPECT_TRUE(write.keySector);
    EXPECT_EQ(write.ata.count, 2);
    ASSERT_EQ(write.dataOut.size(), 1024u);
    EXPECT_EQ(write.dataOut[4], 0x05);
    EXPECT_EQ(write.dataOut[600], 0x66);
    ASSERT_EQ(keySeen.size(), 512u);
    EXPECT_EQ(keySeen[4], 0x05);
    // The last entry is the E1h read with feature D5h, count 2 and a 1024-byte transfer.
    const sim::JournalEntry& read = journal.back();
    EXPECT_EQ(read.ata.feature, 0xD5);
    EXPECT_EQ(read.ata.lbaLow, 0xE1);
    EXPECT_EQ(read.ata.count, 2);
    EXPECT_EQ(read.request.dxferLen, 1024u);
}
