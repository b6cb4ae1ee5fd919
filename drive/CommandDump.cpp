/*
 * Prints a traced ATA command to standard output. Dump_ATA_Command and Dump_ATA_Command_Ext both
 * pass the record to DumpCommand, which does nothing unless command tracing is enabled.
 * DumpCommand gathers the header and register lines in a stack buffer through a TextAppender and
 * prints them with one printf. It then prints the data either as a byte count, when
 * redactDumpData_ is set, or as a hex dump from DumpCommandBuffer. The extended form adds each LBA
 * register's HOB byte just above that register.
 */
#include "drive/CommandDump.h"

#include <cstdio>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/TextAppender.h"
#include "drive/QZ_SATA.h"

void DumpCommandBuffer(const uint8_t* data, uint32_t length, uint32_t perLine, uint32_t limit)
{
    // A perLine of 0 would make the modulo tests below divide by zero, so it is raised to 1.
    if (perLine == 0)
        perLine = 1;
    // A null data prints no bytes, yet the truncation note after the loop still compares length
    // with limit.
    uint32_t count = length < limit ? length : limit;
    if (data == nullptr)
        count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // With perLine 32, byte 0 opens the line "[    0-31   ]" and byte 31 closes it; a last,
        // partial line is ended by the newline printed after the loop.
        if (i % perLine == 0)
            printf("[%5d-%-5d] %02X ", i, i + perLine - 1, data[i]);
        else
            printf("%02X ", data[i]);
        if (i % perLine == perLine - 1)
            printf("\n");
    }
    // Example: length 3000 with limit 2048 prints 2048 bytes and reports the other 952 of 3000 as
    // truncated.
    if (length > limit)
        printf("\n Truncated the additional <%d> bytes of the <%d> bytes in the command buffer...\n\n", length - limit,
               length);
    else
        printf("\n");
}

namespace {

constexpr size_t DUMP_TEXT_SIZE = 4096;
constexpr uint32_t DUMP_BYTES_PER_LINE = 32;
// At most 64 lines of 32 bytes are shown.
constexpr uint32_t DUMP_BYTE_LIMIT = 2048;
constexpr size_t DUMP_RULE_LENGTH = 113;

void AppendRegister(TextAppender& text, const char* label, unsigned value)
{
    // Register lines align their labels to the right of a 44-column field.
    text.append("%44s:  0x%02X  (%3d)  \n", label, value, value);
}

}  // namespace

void QZ_SATA::Dump_ATA_Command(AtaCommand* command, const char* phase)
{
    DumpCommand(*command, phase, false);
}

void QZ_SATA::Dump_ATA_Command_Ext(AtaCommand* command, const char* phase)
{
    DumpCommand(*command, phase, true);
}

void QZ_SATA::DumpCommand(const AtaCommand& command, const char* phase, bool extended)
{
    if (!DebugEnabled(DEBUG_COMMAND_TRACE))
        return;

    char buffer[DUMP_TEXT_SIZE];
    TextAppender text(buffer, sizeof buffer);
    text.append("\n\n%s %s START:                                                  \n", command.name, phase);
    text.appendRepeated('*', DUMP_RULE_LENGTH);
    text.append("\n");
    // Every method other than ATA_METHOD_PASSTHROUGH12 gets the second label, the dry run
    // included.
    text.append("                                      Method:  %d (%s)        \n", command.method,
                command.method == ATA_METHOD_PASSTHROUGH12 ? "ATA-8" : "ATA-12 Extended Cmd");
    text.append("                                      Target:  %s             \n", devicePath);
    text.append("                                 BufferSize :  %d             \n", command.length);
    // Integer division drops the remainder, so a timeout of 2500 ms shows as 2 seconds.
    text.append("                             Timeout Seconds:  %d             \n", command.timeoutMs / 1000);
    AppendRegister(text, "Flags ", static_cast<unsigned>(command.flags));
    AppendRegister(text, "Protocol", static_cast<unsigned>(command.protocol));
    AppendRegister(text, "Feature", command.feature);
    AppendRegister(text, "Num Sectors", command.sectorCount);
    if (extended)
        AppendRegister(text, "LBA Low HOB", command.lbaLowExt);
    AppendRegister(text, "LBA Low", command.lbaLow);
    if (extended)
        AppendRegister(text, "LBA Mid HOB", command.lbaMidExt);
    AppendRegister(text, "LBA Mid", command.lbaMid);
    if (extended)
        AppendRegister(text, "LBA High HOB", command.lbaHighExt);
    AppendRegister(text, "LBA High", command.lbaHigh);
    AppendRegister(text, "Command", command.command);

    printf("%s----------------\nBuffer Content:\n----------------\n", text.text());
    // When redactDumpData_ is set, the data bytes are never printed, only their count.
    if (redactDumpData_)
        printf("<%u bytes redacted>\n", command.length);
    else
        DumpCommandBuffer(command.data, command.length, DUMP_BYTES_PER_LINE, DUMP_BYTE_LIMIT);
    printf("------------------------------------------------ %s %s : END\n", command.name, phase);
    for (size_t i = 0; i < DUMP_RULE_LENGTH; ++i)
        putchar('*');
    printf("\n\n\n");
}
