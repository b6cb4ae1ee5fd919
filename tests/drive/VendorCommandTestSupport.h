#pragma once

// Support for the tests of the vendor commands: their steps as the simulated
// drive sees them, faults aimed at one step, and a fixture with one drive.

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DriveTestSupport.h"
#include "SimulatedDrive.h"
#include "drive/QZ_SATA.h"

// The steps of an SCT vendor command as the drive sees them, for journals and
// for faults aimed at one step.
enum class SctTransfer { KeyWrite, StatusRead, DataRead, DataWrite, Other };

inline SctTransfer SctTransferOf(const sim::AtaRegisters& a)
{
    if (a.command != 0xB0 || a.lbaMid != 0x4F || a.lbaHigh != 0xC2)
        return SctTransfer::Other;
    const bool read = a.feature == 0xD5;
    const bool write = a.feature == 0xD6;
    if (a.lbaLow == 0xE0)
        return write ? SctTransfer::KeyWrite : read ? SctTransfer::StatusRead : SctTransfer::Other;
    if (a.lbaLow == 0xE1)
        return write ? SctTransfer::DataWrite : read ? SctTransfer::DataRead : SctTransfer::Other;
    return SctTransfer::Other;
}

// The journal as a list of steps, with a status wait counted once however
// many reads it took: "key,status,data-in,key,data-in".
inline std::string StepsOf(const std::vector<sim::JournalEntry>& journal)
{
    std::string steps;
    SctTransfer last = SctTransfer::Other;
    for (const sim::JournalEntry& e : journal) {
        const SctTransfer t = SctTransferOf(e.ata);
        if (t == SctTransfer::StatusRead && last == SctTransfer::StatusRead)
            continue;
        static const char* const names[] = {"key", "status", "data-in", "data-out", "other"};
        steps += (steps.empty() ? "" : ",") + std::string(names[static_cast<int>(t)]);
        last = t;
    }
    return steps;
}

// The journal entries of one kind of transfer.
inline std::vector<sim::JournalEntry> EntriesOf(const std::vector<sim::JournalEntry>& journal, SctTransfer kind)
{
    std::vector<sim::JournalEntry> found;
    for (const sim::JournalEntry& e : journal)
        if (SctTransferOf(e.ata) == kind)
            found.push_back(e);
    return found;
}

// SG_IO fails with EIO for the nth (from 1) transfer of the given kind.
inline sim::Fault FailNth(SctTransfer kind, int nth)
{
    auto seen = std::make_shared<int>(0);
    sim::Fault fault;
    fault.errnoValue = EIO;
    fault.matches = [kind, nth, seen](const sim::AtaRegisters& a) {
        return SctTransferOf(a) == kind && ++*seen == nth;
    };
    return fault;
}

// The nth (from 1) transfer of the given kind moves only the first bytes of
// the drive's data, then ends with ABORTED COMMAND.
inline sim::Fault AbortNthAfterMoving(SctTransfer kind, int nth, size_t moved)
{
    sim::Fault fault = FailNth(kind, nth);
    fault.errnoValue = 0;
    fault.sense = sim::SenseSpec{0x0B, 0, 0};
    fault.dataInMoved = moved;
    return fault;
}

// What the 12-byte pass-through prints whatever the debug mask when SG_IO
// fails with EIO, and the error text such a command carries.
inline const std::string kIoctlFailureLine =
    "0. Device IOCTL could not be properly executed.  OS reported: 'Input/output error' (5)";
inline const std::string kIoctlErrorText =
    "Device IOCTL could not be properly executed.  OS reported: 'Input/output error' (5)";

// Tests of one vendor command family against one simulated drive on /dev/sg0.
class OneDriveTest : public SimulatedDrivesTest {
protected:
    void SetUp() override
    {
        SimulatedDrivesTest::SetUp();
        drive = &bed.addDrive(0);
    }

    sim::SimulatedDrive* drive = nullptr;
    QZ_SATA sata{"/dev/sg0"};
};
