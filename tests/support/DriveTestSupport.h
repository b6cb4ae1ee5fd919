#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SimTestbed.h"
#include "TestSupport.h"
#include "drive/SystemTrace.h"

// A system trace with a fixed text (or one that cannot be started), installed
// for the life of the object in place of the kernel log.
class FixedSystemTrace : public SystemTraceSource {
public:
    explicit FixedSystemTrace(std::string text, bool fails = false) : text_(std::move(text)), fails_(fails)
    {
        previous_ = SetSystemTraceSource(this);
    }
    ~FixedSystemTrace() override { SetSystemTraceSource(previous_); }
    FixedSystemTrace(const FixedSystemTrace&) = delete;
    FixedSystemTrace& operator=(const FixedSystemTrace&) = delete;

    FILE* open() override
    {
        if (fails_)
            return nullptr;
        FILE* stream = tmpfile();
        if (stream) {
            fwrite(text_.data(), 1, text_.size(), stream);
            rewind(stream);
        }
        return stream;
    }
    void close(FILE* stream) override { fclose(stream); }
    void setText(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
    bool fails_;
    SystemTraceSource* previous_;
};

// Test image bytes of the given length, different for each seed.
inline std::vector<char> TestImage(size_t length, int seed)
{
    std::vector<char> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i * 13 + i / 512 + seed);
    return bytes;
}

// What a drive holds after downloading the image: its bytes, zero-padded to
// whole sectors.
template <typename Byte>
std::vector<uint8_t> PaddedToSectors(const std::vector<Byte>& image)
{
    std::vector<uint8_t> padded(image.begin(), image.end());
    padded.resize((padded.size() + 511) / 512 * 512, 0);
    return padded;
}

// SCT traffic in a drive's journal: the actions of the command sectors in
// the order they arrived, and the status reads (SMART READ LOG E0h) from
// entry first up to (not including) entry last.
inline std::vector<uint16_t> KeySectorActions(const std::vector<sim::JournalEntry>& journal)
{
    std::vector<uint16_t> actions;
    for (const sim::JournalEntry& e : journal)
        if (e.keySector)
            actions.push_back(e.sctAction);
    return actions;
}

inline size_t CountStatusReads(const std::vector<sim::JournalEntry>& journal, size_t first = 0,
                               size_t last = SIZE_MAX)
{
    size_t reads = 0;
    for (size_t i = first; i < journal.size() && i < last; ++i) {
        const sim::AtaRegisters& a = journal[i].ata;
        if (a.command == 0xB0 && a.feature == 0xD5 && a.lbaLow == 0xE0)
            ++reads;
    }
    return reads;
}

// A fault that aborts the next commands (ABORTED COMMAND sense) that matches
// accepts, or the next commands of any kind when it is empty.
inline sim::Fault AbortedCommands(int commands = 1, std::function<bool(const sim::AtaRegisters&)> matches = nullptr)
{
    sim::Fault fault;
    fault.sense = sim::SenseSpec{0x0B};
    fault.commands = commands;
    fault.matches = std::move(matches);
    return fault;
}

// The commands of the drive's journal whose ATA command code lies in
// [first, last].
inline std::vector<sim::JournalEntry> CommandsOf(const sim::SimulatedDrive& drive, uint8_t first, uint8_t last)
{
    std::vector<sim::JournalEntry> commands;
    for (const sim::JournalEntry& e : drive.journal())
        if (e.ata.command >= first && e.ata.command <= last)
            commands.push_back(e);
    return commands;
}

inline std::vector<sim::JournalEntry> CommandsOf(const sim::SimulatedDrive& drive, uint8_t command)
{
    return CommandsOf(drive, command, command);
}

// The reads of SMART log 'log' (E0h: SCT status, E1h: SCT data) in a journal.
inline size_t CountLogReads(const std::vector<sim::JournalEntry>& journal, uint8_t log)
{
    size_t reads = 0;
    for (const sim::JournalEntry& e : journal)
        reads += e.ata.command == 0xB0 && e.ata.feature == 0xD5 && e.ata.lbaLow == log;
    return reads;
}

// Faults for a simulated drive: SG_IO itself fails with an errno; the drive
// aborts the command; either only for SMART log transfers with the given
// feature (D5h read, D6h write) of the given log.
inline sim::Fault ErrnoFault(int value)
{
    sim::Fault fault;
    fault.errnoValue = value;
    return fault;
}

inline sim::Fault AbortFault()
{
    return AbortedCommands();
}

inline sim::Fault OnSmartLog(uint8_t feature, uint8_t log, sim::Fault fault)
{
    fault.matches = [feature, log](const sim::AtaRegisters& a) {
        return a.command == 0xB0 && a.feature == feature && a.lbaLow == log;
    };
    return fault;
}

// Tests among simulated drives: a test bed, a fixed system trace and a
// virtual clock, so that waits of minutes run instantly.
class SimulatedDrivesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim::SimTestbed::preloadActive()) << "run under the sim-wrapper of tests/sim";
    }

    sim::SimTestbed bed;
    FixedSystemTrace trace{"[    1.000000] sim: kernel log line\n"};
    ScopedVirtualClock clock;
};
