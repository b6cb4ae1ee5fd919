/*
 * Checks the exact stdout text of the raw hex dump from DumpCommandBuffer and of QZ_SATA's command
 * dumps, comparing each against strings built here. Dumped, HexBytes, DumpHead and DumpTail
 * assemble the expected text. SmallCommand fills one AtaCommand with a distinct value in every
 * register, so each dump line can be told apart. The QZ_SATA dumps print only when DebugFlags
 * holds DEBUG_COMMAND_TRACE, so each dump test sets that bit through ScopedValue before it
 * captures.
 */
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "TestSupport.h"
#include "drive/CommandDump.h"
#include "drive/QZ_SATA.h"

namespace {

// Runs DumpCommandBuffer between the start and finish of a stdout capture, so the result is
// exactly what the dump printed.
std::string Dumped(const uint8_t* data, uint32_t length, uint32_t perLine, uint32_t limit)
{
    StdoutCapture out;
    DumpCommandBuffer(data, length, perLine, limit);
    return out.finish();
}

// Builds the expected hex for byte values from through to minus one, three characters each: two
// uppercase digits and a space. piece holds those three plus the terminator, and the mask wraps
// values above 255, so 256 prints as 00.
std::string HexBytes(int from, int to)
{
    std::string text;
    char piece[4];
    for (int i = from; i < to; ++i) {
        snprintf(piece, sizeof piece, "%02X ", i & 0xFF);
        text += piece;
    }
    return text;
}

std::unique_ptr<AtaCommand> SmallCommand(int32_t method)
{
    auto command = std::make_unique<AtaCommand>();
    SetAtaCommandName(*command, "Dump Me");
    command->method = method;
    command->flags = 8;
    command->protocol = 3;
    // This is in milliseconds, but DumpHead expects Timeout Seconds 5, so 5999 ms shows as whole
    // seconds with the remainder dropped.
    command->timeoutMs = 5999;
    command->feature = 0xD6;
    command->sectorCount = 1;
    command->lbaLow = 0xE0;
    // The Ext values 1, 2 and 3 appear only in the extended dump, as the HOB lines.
    command->lbaLowExt = 1;
    command->lbaMid = 0x4F;
    command->lbaMidExt = 2;
    command->lbaHigh = 0xC2;
    command->lbaHighExt = 3;
    command->command = 0xB0;
    command->length = 4;
    // The payload is the command's own sector, so with length 4 the buffer row reads 01 02 03 04.
    command->data = command->sector;
    for (int i = 0; i < 4; ++i)
        command->sector[i] = static_cast<uint8_t>(i + 1);
    return command;
}

// Expected lines from the start banner through Num Sectors; the trailing padding is part of the
// printed format, so every space must match.
std::string DumpHead(const std::string& label, const std::string& phase, const std::string& method)
{
    return "\n\n" + label + " " + phase + " START:                                                  \n" +
           std::string(113, '*') + "\n" + "                                      Method:  " + method + "        \n" +
           "                                      Target:  /dev/sg5             \n" +
           "                                 BufferSize :  4             \n" +
           "                             Timeout Seconds:  5             \n" +
           "                                      Flags :  0x08  (  8)  \n" +
           "                                    Protocol:  0x03  (  3)  \n" +
           "                                     Feature:  0xD6  (214)  \n" +
           "                                 Num Sectors:  0x01  (  1)  \n";
}

// Expected Command line, then the four-byte buffer as one 32-wide row, then the END banner and the
// closing asterisks.
std::string DumpTail(const std::string& label, const std::string& phase)
{
    return "                                     Command:  0xB0  (176)  \n"
           "----------------\nBuffer Content:\n----------------\n"
           "[    0-31   ] 01 02 03 04 \n"
           "------------------------------------------------ " +
           label + " " + phase + " : END\n" + std::string(113, '*') + "\n\n\n";
}

}  // namespace

TEST(DumpCommandBuffer, FortyBytesMakeTwoLines)
{
    uint8_t data[40];
    for (int i = 0; i < 40; ++i)
        data[i] = static_cast<uint8_t>(i);
    // With 32 bytes per line, 40 bytes give a full row and a row of 8; the second label still
    // shows the whole span 32-63.
    EXPECT_EQ(Dumped(data, 40, 32, 2048),
              "[    0-31   ] " + HexBytes(0, 32) + "\n" + "[   32-63   ] " + HexBytes(32, 40) + "\n");
}

TEST(DumpCommandBuffer, LongBufferIsTruncatedAtTheLimit)
{
    std::vector<uint8_t> data(3000, 0xAA);
    const std::string printed = Dumped(data.data(), 3000, 32, 2048);
    // A full row is a 14-character label, 32 × 3 = 96 hex characters and a newline, 111 in all.
    // The 2048-byte limit allows 64 rows, so the last row, 2016-2047, starts at 63 × 111 = 6993.
    EXPECT_EQ(printed.find("[ 2016-2047 ] "), 64u * (14 + 96 + 1) - (14 + 96 + 1)) << printed.substr(0, 200);
    // 3000 − 2048 = 952 bytes are left out, and the note gives both counts.
    const std::string note = "\n Truncated the additional <952> bytes of the <3000> bytes in the command buffer...\n\n";
    EXPECT_THAT(printed, testing::EndsWith(note));
    EXPECT_EQ(printed.size(), 64u * (14 + 96 + 1) + note.size());
}

TEST(DumpCommandBuffer, EmptyBufferPrintsOneLineFeed)
{
    // A null pointer with zero length is accepted and prints only a line feed.
    EXPECT_EQ(Dumped(nullptr, 0, 32, 2048), "\n");
}

TEST(CommandDump, PrintsNothingWithoutTheDebugBit)
{
    QZ_SATA sata("/dev/sg5");
    auto command = SmallCommand(ATA_METHOD_DRYRUN);
    StdoutCapture out;
    sata.Dump_ATA_Command(command.get(), "(Before Send)");
    sata.Dump_ATA_Command_Ext(command.get(), "(Before Send)");
    EXPECT_EQ(out.finish(), "");
}

TEST(CommandDump, DryRunDumpsBeforeAndAfter)
{
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    QZ_SATA sata("/dev/sg5");
    auto command = SmallCommand(ATA_METHOD_DRYRUN);
    const std::string registers = "                                     LBA Low:  0xE0  (224)  \n"
                                  "                                     LBA Mid:  0x4F  ( 79)  \n"
                                  "                                    LBA High:  0xC2  (194)  \n";
    StdoutCapture out;
    // A dry run returns 0 and dumps the command twice, before sending and after return, both
    // without HOB lines.
    EXPECT_EQ(sata.Send_ATA_DryRun(command.get()), 0u);
    EXPECT_EQ(out.finish(), DumpHead("Dump Me", "(Before Send)", "2 (ATA-12 Extended Cmd)") + registers +
                                DumpTail("Dump Me", "(Before Send)") +
                                DumpHead("Dump Me", "(After Return)", "2 (ATA-12 Extended Cmd)") + registers +
                                DumpTail("Dump Me", "(After Return)"));
}

TEST(CommandDump, ExtendedDumpShowsHighBytesBeforeEachRegister)
{
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    QZ_SATA sata("/dev/sg5");
    auto command = SmallCommand(ATA_METHOD_PASSTHROUGH12);
    StdoutCapture out;
    // The extended form puts each register's HOB line, holding its Ext field, just above it.
    sata.Dump_ATA_Command_Ext(command.get(), "(After Return)");
    EXPECT_EQ(out.finish(), DumpHead("Dump Me", "(After Return)", "1 (ATA-8)") +
                                "                                 LBA Low HOB:  0x01  (  1)  \n"
                                "                                     LBA Low:  0xE0  (224)  \n"
                                "                                 LBA Mid HOB:  0x02  (  2)  \n"
                                "                                     LBA Mid:  0x4F  ( 79)  \n"
                                "                                LBA High HOB:  0x03  (  3)  \n"
                                "                                    LBA High:  0xC2  (194)  \n" +
                                DumpTail("Dump Me", "(After Return)"));
}
