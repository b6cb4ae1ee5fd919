/*
 * Tests the vendor commands of QZ_SATA against the simulated drive that OneDriveTest provides. The
 * commands covered are the power-fail lock display and unlock (FPLock), setting a PSID PIN,
 * injecting and reading grown defect blocks, reading the root file, and generating random data.
 * Each test sets drive state or injects a fault, runs the call with standard output captured, and
 * then checks the returned code, the printed text, the callback messages and the journal of SCT
 * steps. Faults are placed on one step at a time (key write, status wait, data phase), so each
 * test can pin down where a command stops and what it reports.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "VendorCommandTestSupport.h"
#include "drive/QZ_SATA.h"
#include "drive/VendorTools.h"

using testing::HasSubstr;
using testing::Not;

namespace {

// A line of 72 tildes; the lock display prints it above and below each block of text.
const std::string kRule = std::string(72, '~') + "\n";
// Printed by FPLock when a lock command's wait is refused or never confirmed. With
// DEBUG_COMMAND_TRACE set it is expected twice in a row, as AnUnlockTheDriveRefuses checks.
const std::string kDeviceFailed = "PFLOCK:: Device: /dev/sg0 failed to process PFLOCK/UNLOCK Command\n";

using Messages = std::vector<std::pair<std::string, std::string>>;

// Each test gets a fresh simulated drive and the `sata` object from OneDriveTest. Callback output
// is collected in `messages`, so tests can compare it exactly.
class VendorToolsTest : public OneDriveTest {
protected:
    void SetUp() override
    {
        OneDriveTest::SetUp();
        // Messages are kept in order as (what, detail) pairs. Tests compare the whole vector, so
        // one extra or missing callback fails the comparison.
        sata.SetMessageCallback(
            [this](const std::string& what, const std::string& detail) { messages.emplace_back(what, detail); });
    }

    // The status reads of the next wait report this exit status until the
    // wait gives up (retries 10: 11 reads).
    void refuseNextWait(uint16_t status)
    {
        sim::StatusOverride refused;
        refused.extendedStatus = status;
        refused.reads = 11;
        drive->overrideStatus(refused);
    }
    // The next wait never sees its command confirmed (another device state).
    void neverConfirmNextWait()
    {
        sim::StatusOverride other;
        // A device state other than the one the wait looks for makes every one of its reads look
        // unconfirmed, and the command then returns QZ_SATA_TIMEOUT_ERROR.
        other.deviceState = 1;
        other.reads = 11;
        drive->overrideStatus(other);
    }

    // Runs a call with standard output captured.
    template <typename Call>
    std::pair<uint32_t, std::string> printed(Call call)
    {
        // The capture runs from construction until finish(). The call completes first, so
        // everything it printed is in the returned text.
        StdoutCapture out;
        const uint32_t result = call();
        return {result, out.finish()};
    }

    Messages messages;
};

// Returns the zero-based n-th key write in the journal. at() throws when there are fewer, which
// fails the test instead of reading past the end.
sim::JournalEntry KeyAt(const std::vector<sim::JournalEntry>& journal, size_t n)
{
    return EntriesOf(journal, SctTransfer::KeyWrite).at(n);
}

// Fills the buffer with the pattern i*11 + seed + 1 truncated to a byte; seed 3 gives 4, 15, 26,
// and so on. Padding and copies can then be checked byte by byte against a known pattern.
std::vector<uint8_t> Bytes(size_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 11 + seed + 1);
    return bytes;
}

}  // namespace

// ------------------------------------------------------------ power-fail lock

TEST(PFLockTexts, StateWordsAsShown)
{
    // Both 1 and 7 read as PFLOCKED; 0 is the only value here that reads as unlocked.
    EXPECT_STREQ(PFLockStatusText(0), "NOT PFLOCKED");
    EXPECT_STREQ(PFLockStatusText(1), "PFLOCKED");
    EXPECT_STREQ(PFLockStatusText(7), "PFLOCKED");
    EXPECT_STREQ(PFLockFirmwareText(0), "Client FW");
    EXPECT_STREQ(PFLockFirmwareText(2), "Enterprise FW");
    // Options 0 and 1 mean Secure Erase, and 2 and 3 mean the lock command can unlock. Values
    // above those, such as 4 and 0xFFFF, give Unknown.
    for (uint16_t option : {0, 1})
        EXPECT_STREQ(PFLockUnlockOptionText(option), "Secure Erase") << option;
    for (uint16_t option : {2, 3})
        EXPECT_STREQ(PFLockUnlockOptionText(option), "Power fail lock management command can unlock it") << option;
    for (uint16_t option : {4, 0xFFFF})
        EXPECT_STREQ(PFLockUnlockOptionText(option), "Unknown") << option;

    // The reply is four little-endian 16-bit words: lock status, firmware type (02 01 gives
    // 0x0102), unlock option (03 00 gives 3) and tries (34 12 gives 0x1234).
    const uint8_t reply[8] = {0x01, 0x00, 0x02, 0x01, 0x03, 0x00, 0x34, 0x12};
    const PFLockState state = ParsePFLockState(reply);
    EXPECT_EQ(state.lockStatus, 1);
    EXPECT_EQ(state.firmwareType, 0x0102);
    EXPECT_EQ(state.unlockOption, 3);
    EXPECT_EQ(state.tries, 0x1234);
}

// Mode 0 on a drive whose lock status is 0 only displays the settings. The journal holds one state
// read: key, status wait, and a one-sector data-in.
TEST_F(VendorToolsTest, ShowsTheSettingsOfAnUnlockedDrive)
{
    // The fields run lock status, firmware type, unlock option and tries, as the display below
    // shows: Client FW, option 3 and 2 tries.
    drive->setPFLock({0, 0, 3, 2});
    const auto [result, out] = printed([&] { return sata.FPLock(0); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(out, kRule + "\t\t          PFLock Settings\n" + kRule +
                       "PFLock status = NOT PFLOCKED\n"
                       "PFLock type firmware = Client FW\n"
                       "PFLock Unlock Options = Power fail lock management command can unlock it\n"
                       "PFLock tries = 2\n" +
                       kRule);

    const auto journal = drive->journal();
    EXPECT_EQ(StepsOf(journal), "key,status,data-in") << "no unlock";
    const auto key = KeyAt(journal, 0);
    // Function 0 of action 0xC607 is the state read; the unlock uses function 1 of the same
    // action, as UnlocksWithTheLockCommandAlone shows.
    EXPECT_EQ(key.sctAction, 0xC607);
    EXPECT_EQ(key.sctFunction, 0);
    EXPECT_EQ(EntriesOf(journal, SctTransfer::DataRead).at(0).ata.count, 1);
}

// Every case returns 0 and sends only the state-read key, so the lock status never changes. A
// locked drive whose option needs Secure Erase prints the hint in modes 0, 1 and 2, and mode 0
// also shows the settings.
TEST_F(VendorToolsTest, WhatEachModeShowsAndSends)
{
    const std::string hint = kRule + "\t\tPlease use SCURE_ERASE Command to unlock the drive\n" + kRule;
    auto settings = [](const char* status, const char* type, const char* option, int tries) {
        return kRule + "\t\t          PFLock Settings\n" + kRule + "PFLock status = " + status + "\n" +
               "PFLock type firmware = " + type + "\n" + "PFLock Unlock Options = " + option + "\n" +
               "PFLock tries = " + std::to_string(tries) + "\n" + kRule;
    };
    struct Case {
        const char* name;
        sim::PFLockSettings lock;
        int mode;
        std::string shown;
    };
    // The journal is cleared per case so that the key list holds only this call's 0xC607.
    for (const Case& c : {
             Case{"locked, secure erase, shown", {1, 1, 0, 4}, 0,
                  hint + settings("PFLOCKED", "Enterprise FW", "Secure Erase", 4)},
             Case{"locked, secure erase, unlock asked", {1, 0, 1, 0}, 1, hint},
             Case{"locked, secure erase, state only", {1, 0, 1, 0}, 2, hint},
             Case{"locked, lock command, state only", {1, 0, 3, 0}, 2, ""},
             Case{"locked, lock command, state only (-1)", {1, 0, 2, 0}, -1, ""},
             Case{"other lock status, shown", {2, 0, 4, 9}, 0, settings("PFLOCKED", "Client FW", "Unknown", 9)},
             Case{"other lock status, unlock asked", {2, 0, 3, 9}, 1, ""},
             Case{"not locked, unlock asked", {0, 0, 3, 0}, 1, ""},
         }) {
        drive->setPFLock(c.lock);
        drive->clearJournal();
        const auto [result, out] = printed([&] { return sata.FPLock(c.mode); });
        EXPECT_EQ(result, 0u) << c.name;
        EXPECT_EQ(out, c.shown) << c.name;
        EXPECT_EQ(KeySectorActions(drive->journal()), std::vector<uint16_t>{0xC607}) << c.name;
        EXPECT_EQ(drive->pfLock().lockStatus, c.lock.lockStatus) << c.name;
    }
}

// With option 3 the unlock goes straight out as function 1 of 0xC607, with no diagnostic unlock
// keys and no SMART enable (feature 0xD8) before it.
TEST_F(VendorToolsTest, UnlocksWithTheLockCommandAlone)
{
    drive->setPFLock({1, 0, 3, 0});
    const auto [result, out] = printed([&] { return sata.FPLock(1); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(out, kRule + "\tTrying to Unlock the drive \n\tUnlocking drive successful\n" + kRule);
    EXPECT_EQ(drive->pfLock().lockStatus, 0);

    const auto journal = drive->journal();
    EXPECT_EQ(StepsOf(journal), "key,status,data-in,key,status");
    EXPECT_EQ(KeyAt(journal, 1).sctAction, 0xC607);
    EXPECT_EQ(KeyAt(journal, 1).sctFunction, 1);
    EXPECT_EQ(KeySectorActions(journal), (std::vector<uint16_t>{0xC607, 0xC607})) << "no diagnostic unlock";
    EXPECT_TRUE(std::none_of(journal.begin(), journal.end(),
                             [](const sim::JournalEntry& e) { return e.ata.feature == 0xD8; }))
        << "no SMART enable";
}

// Option 2 needs a diagnostic unlock first. After the state read FPLock enables SMART (command
// 0xB0, feature 0xD8), sends keys 0xC000 and 0xC001 at sata.unlockLevel, and only then sends the
// lock unlock.
TEST_F(VendorToolsTest, OptionTwoUnlocksDiagnosticsFirst)
{
    drive->setPFLock({1, 0, 2, 0});
    sata.unlockLevel = 1;
    const auto [result, out] = printed([&] { return sata.FPLock(1); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(out, kRule + "\tTrying to Unlock the drive \nNeed to do Diag unlock first..\n"
                           "\tUnlocking drive successful\n" +
                       kRule);
    EXPECT_EQ(drive->pfLock().lockStatus, 0);
    EXPECT_EQ(drive->unlockLevel(), 1);
    EXPECT_EQ(KeySectorActions(drive->journal()), (std::vector<uint16_t>{0xC607, 0xC000, 0xC001, 0xC607}));
    const auto enable = CommandsOf(*drive, 0xB0);
    EXPECT_TRUE(std::any_of(enable.begin(), enable.end(), [](const sim::JournalEntry& e) { return e.ata.feature == 0xD8; }));
}

// With a wrong diagnostic key the second diagnostic step fails. FPLock returns 0xC003, prints it
// in decimal as 49155 with no trailing newline, and never sends the lock unlock.
TEST_F(VendorToolsTest, OptionTwoStopsWhenTheDiagnosticUnlockFails)
{
    drive->setPFLock({1, 0, 2, 0});
    drive->setDiagnosticKey({0x0F, 0x0E});
    sata.unlockLevel = 1;
    const auto [result, out] = printed([&] { return sata.FPLock(1); });
    EXPECT_EQ(result, 0xC003u);
    EXPECT_EQ(out, kRule + "\tTrying to Unlock the drive \nNeed to do Diag unlock first..\n"
                           "FATAL_ERROR: DiagUnlock failed. Exiting... (49155)");
    EXPECT_EQ(KeySectorActions(drive->journal()), (std::vector<uint16_t>{0xC607, 0xC000, 0xC001}));
    EXPECT_EQ(drive->pfLock().lockStatus, 1);
}

// If SMART enable is aborted, FPLock stops before any diagnostic key, so only the state-read key
// appears in the journal.
TEST_F(VendorToolsTest, OptionTwoStopsWhenSmartCannotBeEnabled)
{
    drive->setPFLock({1, 0, 2, 0});
    // Aborts the ATA command whose feature register is 0xD8, which is the SMART enable.
    drive->injectFault(AbortedCommands(1, [](const sim::AtaRegisters& a) { return a.feature == 0xD8; }));
    const auto [result, out] = printed([&] { return sata.FPLock(1); });
    EXPECT_EQ(result, QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    EXPECT_THAT(out, testing::EndsWith("Need to do Diag unlock first..\n"
                                       "FATAL_ERROR: EnableSMART failed. Exiting... (285212673)"));
    EXPECT_EQ(KeySectorActions(drive->journal()), std::vector<uint16_t>{0xC607});
}

TEST_F(VendorToolsTest, AnUnlockTheDriveRefuses)
{
    sim::SecurityState security;
    security.enabled = true;
    drive->setSecurity(security);
    for (uint32_t debug : {0u, uint32_t(DEBUG_COMMAND_TRACE)}) {
        drive->setPFLock({1, 0, 3, 0});
        ScopedValue<uint32_t> mask(DebugFlags, debug);
        const auto [result, out] = printed([&] { return sata.FPLock(1); });
        EXPECT_EQ(result, 0xC058u) << debug;
        const std::string tail = debug ? kDeviceFailed + kDeviceFailed : kDeviceFailed;
        EXPECT_THAT(out, HasSubstr("\tTrying to Unlock the drive \n")) << debug;
        EXPECT_TRUE(out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0)
            << debug << ": ends with " << out.substr(out.size() > 300 ? out.size() - 300 : 0);
        EXPECT_THAT(out, Not(HasSubstr(tail + kDeviceFailed))) << debug;
    }

    // The unlock is never confirmed: its wait ends without a status.
    drive->setSecurity(sim::SecurityState{});
    drive->setPFLock({1, 0, 3, 0});
    sim::StatusOverride stateReadSeesTheTruth;
    // The empty override is placed first so the state read's wait sees the drive's real status.
    // The unconfirmed state set next then hits the unlock's wait.
    drive->overrideStatus(stateReadSeesTheTruth);
    neverConfirmNextWait();
    const auto [result, out] = printed([&] { return sata.FPLock(1); });
    EXPECT_EQ(result, QZ_SATA_TIMEOUT_ERROR);
    EXPECT_THAT(out, testing::EndsWith("\tTrying to Unlock the drive \n" + kDeviceFailed));
}

// Failing the second key write, which is the unlock itself, returns 5. Under tracing it prints the
// error block and the ioctl text under "FPLock::", and the drive stays locked.
TEST_F(VendorToolsTest, AnUnlockThatCannotBeSent)
{
    drive->setPFLock({1, 0, 3, 0});
    drive->injectFault(FailNth(SctTransfer::KeyWrite, 2));
    ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
    const auto [result, out] = printed([&] { return sata.FPLock(1); });
    EXPECT_EQ(result, 5u);
    EXPECT_THAT(out, HasSubstr("\tTrying to Unlock the drive \n"));
    EXPECT_THAT(out, HasSubstr("\tERROR: Unlocking the drive \n" + kRule));
    EXPECT_THAT(out, HasSubstr("\nFPLock:: ERROR: " + kIoctlErrorText + "\n"));
    EXPECT_EQ(drive->pfLock().lockStatus, 1);
}

// Each failure lands in the state read (its key, its wait or its reply), so FPLock returns before
// any unlock attempt. The failure line prints only under DEBUG_COMMAND_TRACE. Request and wait
// failures print under "FPLOCK::"; reply failures print under "FPLock::".
TEST_F(VendorToolsTest, StateReadFailuresPrintOnlyUnderTheDebugBit)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        uint32_t result;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"request", [&] { drive->injectFault(FailNth(SctTransfer::KeyWrite, 1)); }, 5u,
         "\nFPLOCK:: ERROR: " + kIoctlErrorText + "\n"},
        {"refused", [&] { refuseNextWait(0xC00B); }, 0xC00Bu, kDeviceFailed},
        {"never confirmed", [&] { neverConfirmNextWait(); }, QZ_SATA_TIMEOUT_ERROR, kDeviceFailed},
        {"reply", [&] { drive->injectFault(FailNth(SctTransfer::DataRead, 1)); }, 5u,
         "\nFPLock:: ERROR: " + kIoctlErrorText + "\n"},
    };
    for (uint32_t debug : {0u, uint32_t(DEBUG_COMMAND_TRACE)}) {
        for (const Case& c : cases) {
            drive->setPFLock({1, 0, 3, 0});
            c.fail();
            // The mask is set after the fault is arranged. ScopedValue restores DebugFlags at the
            // end of each iteration, so no case inherits another's mask.
            ScopedValue<uint32_t> mask(DebugFlags, debug);
            const auto [result, out] = printed([&] { return sata.FPLock(1); });
            EXPECT_EQ(result, c.result) << c.name;
            if (debug) {
                EXPECT_THAT(out, HasSubstr(c.line)) << c.name;
            } else {
                EXPECT_THAT(out, Not(HasSubstr(c.line))) << c.name;
            }
            EXPECT_THAT(out, Not(HasSubstr("Trying to Unlock"))) << c.name;
            EXPECT_EQ(drive->pfLock().lockStatus, 1) << c.name;
        }
    }
}

// ------------------------------------------------------------ PSID PIN

namespace {

// Fills bytes 0xC0 through 0xDF, which are easy to spot if a dump ever shows them (checked at
// 338).
std::array<uint8_t, 32> Pin()
{
    std::array<uint8_t, 32> pin;
    for (size_t i = 0; i < pin.size(); ++i)
        pin[i] = static_cast<uint8_t>(0xC0 + i);
    return pin;
}

}  // namespace

// Function 0x1A5 is cut to its low byte 0xA5, both in the request and in the stored pin, and byte
// 3 of the key sector stays 0. There is no data phase.
TEST_F(VendorToolsTest, SetsThePinWithTheLowByteOfTheFunction)
{
    const auto [result, out] = printed([&] { return sata.setPSIDPin(Pin(), 0x1A5); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(drive->psidPins().size(), 1u);
    EXPECT_EQ(drive->psidPins()[0].pin, Pin());
    EXPECT_EQ(drive->psidPins()[0].function, 0xA5);

    const auto journal = drive->journal();
    EXPECT_EQ(StepsOf(journal), "key,status") << "no data phase";
    const auto key = KeyAt(journal, 0);
    EXPECT_EQ(key.sctAction, 0xC612);
    EXPECT_EQ(key.dataOut[2], 0xA5);
    EXPECT_EQ(key.dataOut[3], 0x00);
    // Bytes 36 to 511 must be zero: 512 - 36 = 476 bytes after the function word and the 32-byte
    // pin.
    EXPECT_EQ(std::vector<uint8_t>(key.dataOut.begin() + 36, key.dataOut.end()), std::vector<uint8_t>(476, 0));
}

// With tracing on, the request dump still prints, but its buffer is replaced by the redaction
// line. The pin bytes appear in neither upper nor lower case hex.
TEST_F(VendorToolsTest, ThePinNeverShowsInADump)
{
    ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
    const auto [result, out] = printed([&] { return sata.setPSIDPin(Pin(), 1); });
    EXPECT_EQ(result, 0u);
    EXPECT_THAT(out, HasSubstr("\n\nSet PSID PIN request (Before Send) START:"));
    EXPECT_THAT(out, HasSubstr("Buffer Content:\n----------------\n<512 bytes redacted: the buffer holds a password "
                               "or key>\n------------------------------------------------ Set PSID PIN request"));
    EXPECT_THAT(out, Not(HasSubstr("C0 C1 C2 C3")));
    EXPECT_THAT(out, Not(HasSubstr("c0 c1 c2 c3")));
}

// Three failures in turn. The key write fails (5, empty detail); the drive refuses (the detail
// names the code); the wait is never confirmed (timeout). Only the last two run a wait, which
// gives 22 status reads in total.
TEST_F(VendorToolsTest, PinFailuresGoToTheCallback)
{
    drive->injectFault(FailNth(SctTransfer::KeyWrite, 1));
    EXPECT_EQ(printed([&] { return sata.setPSIDPin(Pin(), 1); }).first, 5u);
    refuseNextWait(0xC00B);
    EXPECT_EQ(printed([&] { return sata.setPSIDPin(Pin(), 1); }).first, 0xC00Bu);
    neverConfirmNextWait();
    EXPECT_EQ(printed([&] { return sata.setPSIDPin(Pin(), 1); }).first, QZ_SATA_TIMEOUT_ERROR);
    EXPECT_EQ(messages, (Messages{{"Set PSID PIN write failed", ""},
                                  {"Error response from Set PSID PIN request",
                                   "(0x0000C00B:QZ_SCT (C00Bh): Invalid parameter)"},
                                  {"Error response from Set PSID PIN request", "(0x00100007:QZ_SATA_TIMEOUT_ERROR)"}}));
    EXPECT_EQ(CountStatusReads(drive->journal()), 11u + 11u) << "10 retries: 11 reads per wait";
}

TEST_F(VendorToolsTest, WithoutACallbackFailuresPrintNothing)
{
    // No message callback is set on this object. Because drive overrides reach it, it talks to the
    // same simulated drive. Its failures return codes but print nothing, even under tracing.
    QZ_SATA quiet("/dev/sg0");
    refuseNextWait(0xC00B);
    const auto [result, out] = printed([&] { return quiet.setPSIDPin(Pin(), 1); });
    EXPECT_EQ(result, 0xC00Bu);
    EXPECT_EQ(out, "");
    std::vector<uint8_t> data;
    drive->injectFault(FailNth(SctTransfer::DataRead, 1));
    ScopedValue<uint32_t> mask(DebugFlags, DEBUG_COMMAND_TRACE);
    EXPECT_THAT(printed([&] { return quiet.ReadGDLBadBlocks(data); }).second, Not(HasSubstr("ReadGDLBadBlocks::")));
}

// ------------------------------------------------------------ grown defects

TEST_F(VendorToolsTest, InjectsBlocksPaddedToWholeSectors)
{
    // Sectors are the byte count rounded up to whole sectors: 513 bytes need 2. 255 * 512 bytes is
    // the most the count register takes.
    struct Case {
        size_t bytes;
        uint8_t sectors;
    };
    for (const Case& c : {Case{8, 1}, Case{10, 1}, Case{512, 1}, Case{513, 2}, Case{255 * 512, 255}}) {
        drive->clearJournal();
        const std::vector<uint8_t> blocks = Bytes(c.bytes, 3);
        const auto [result, out] = printed([&] { return sata.InjectGDLBadBlocks(blocks); });
        EXPECT_EQ(result, 0u) << c.bytes;
        EXPECT_EQ(out, "") << c.bytes;
        const auto journal = drive->journal();
        // Injection sends the key (0xC613, function 2), waits, writes the padded sectors and then
        // waits for a final status.
        EXPECT_EQ(StepsOf(journal), "key,status,data-out,status") << c.bytes;
        EXPECT_EQ(KeyAt(journal, 0).sctAction, 0xC613);
        EXPECT_EQ(KeyAt(journal, 0).sctFunction, 2);
        const auto write = EntriesOf(journal, SctTransfer::DataWrite).at(0);
        EXPECT_EQ(write.ata.count, c.sectors) << c.bytes;
        std::vector<uint8_t> padded = blocks;
        // Padding adds zeros up to the sector boundary; 10 bytes become 512 bytes, the last 502 of
        // them zero.
        padded.resize(c.sectors * 512u, 0);
        EXPECT_EQ(write.dataOut, padded) << c.bytes;
    }
    EXPECT_TRUE(messages.empty());
}

// The injected 8-byte entry shows up as the last entry of GetGrownDefectList. ReadGDLBadBlocks
// returns 8192 bytes: the list followed by zeros.
TEST_F(VendorToolsTest, InjectedBlocksJoinTheGrownDefectList)
{
    const std::vector<uint8_t> entry = {3, 1, 0, 1, 0x34, 0x12, 0x05, 1};
    const std::vector<uint8_t> caller = entry;
    ASSERT_EQ(sata.InjectGDLBadBlocks(caller), 0u);
    EXPECT_EQ(caller, entry) << "the caller's vector is never padded";

    std::unique_ptr<uint8_t[]> list;
    uint32_t length = 0;
    ASSERT_EQ(sata.GetGrownDefectList(&list, &length), 0u);
    ASSERT_GE(length, 8u);
    EXPECT_EQ(std::vector<uint8_t>(list.get() + length - 8, list.get() + length), entry);

    std::vector<uint8_t> read;
    ASSERT_EQ(sata.ReadGDLBadBlocks(read), 0u);
    ASSERT_EQ(read.size(), 8192u);
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + length - 8, read.begin() + length), entry);
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + length, read.end()), std::vector<uint8_t>(8192 - length, 0));
}

TEST_F(VendorToolsTest, InjectionsThatSendNothing)
{
    // An empty vector returns 0 without any command. 255 * 512 + 1 bytes would need 256 sectors
    // and is rejected before anything is sent.
    EXPECT_EQ(sata.InjectGDLBadBlocks({}), 0u);
    EXPECT_EQ(sata.InjectGDLBadBlocks(std::vector<uint8_t>(255 * 512 + 1, 1)), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR)
        << "more sectors than the count register holds";
    EXPECT_TRUE(drive->journal().empty());
    EXPECT_TRUE(messages.empty());
}

// Each failing step gives exactly one callback message with an empty detail. The journal shows how
// far the command got, and a failure of the status after the data-out has its own message.
TEST_F(VendorToolsTest, InjectionFailuresGoToTheCallback)
{
    struct Case {
        std::function<void()> fail;
        uint32_t result;
        const char* what;
        const char* steps;
    };
    for (const Case& c : {
             Case{[&] { drive->injectFault(FailNth(SctTransfer::KeyWrite, 1)); }, 5u,
                  "Write grown defect list request failed", "key"},
             Case{[&] { refuseNextWait(0xC04B); }, 0xC04Bu, "Error response from write grown defect list request",
                  "key,status"},
             Case{[&] { neverConfirmNextWait(); }, QZ_SATA_TIMEOUT_ERROR,
                  "Error response from write grown defect list request", "key,status"},
             Case{[&] { drive->injectFault(FailNth(SctTransfer::DataWrite, 1)); }, 5u,
                  "Write grown defect list data write failed", "key,status,data-out"},
             Case{[&] { drive->injectFault(FailNth(SctTransfer::StatusRead, 2)); }, 5u,
                  "Write grown defect list data received failure response from drive", "key,status,data-out,status"},
         }) {
        messages.clear();
        drive->clearJournal();
        c.fail();
        EXPECT_EQ(printed([&] { return sata.InjectGDLBadBlocks(Bytes(16, 1)); }).first, c.result) << c.what;
        EXPECT_EQ(messages, (Messages{{c.what, ""}}));
        EXPECT_EQ(StepsOf(drive->journal()), c.steps) << c.what;
    }
}

namespace {

// One row per read method, called through the member pointer so both reads get the same checks.
// byte4 is the expected byte 4 of the key sector.
struct GrownDefectRead {
    const char* name;
    uint32_t (QZ_SATA::*read)(std::vector<uint8_t>&);
    uint16_t action;
    uint16_t function;
    uint8_t byte4;
};

// Both methods read 16 sectors (8192 bytes) and share the same failure messages (see
// ReadFailuresLeaveTheVectorAsTheStepDecides).
const GrownDefectRead kGrownDefectReads[] = {
    {"grown defect list", &QZ_SATA::ReadGDLBadBlocks, 0xC613, 3, 0x00},
    {"root file", &QZ_SATA::ReadGDLRootFile, 0xC805, 8, 0x1A},
};

}  // namespace

// Each read resizes the output from 3 to 8192 bytes. The root file comes back byte for byte, and
// the list equals GetGrownDefectList zero-padded to 8192.
TEST_F(VendorToolsTest, ReadsTheGrownDefectListAndItsRootFile)
{
    const std::vector<uint8_t> rootFile = Bytes(8192, 9);
    drive->setGrownDefectRootFile(rootFile);
    for (const GrownDefectRead& r : kGrownDefectReads) {
        drive->clearJournal();
        std::vector<uint8_t> out(3, 0x77);
        const auto [result, printedText] = printed([&] { return (sata.*r.read)(out); });
        EXPECT_EQ(result, 0u) << r.name;
        EXPECT_EQ(printedText, "") << r.name;
        ASSERT_EQ(out.size(), 8192u) << r.name;
        const auto journal = drive->journal();
        EXPECT_EQ(StepsOf(journal), "key,status,data-in") << r.name;
        const auto key = KeyAt(journal, 0);
        EXPECT_EQ(key.sctAction, r.action) << r.name;
        EXPECT_EQ(key.sctFunction, r.function) << r.name;
        EXPECT_EQ(key.dataOut[4], r.byte4) << r.name;
        EXPECT_EQ(EntriesOf(journal, SctTransfer::DataRead).at(0).ata.count, 16) << r.name;
        // Only the root file content is compared inside the loop; the list content is checked
        // after it.
        if (r.action == 0xC805) {
            EXPECT_EQ(out, rootFile);
        }
    }
    std::vector<uint8_t> list;
    ASSERT_EQ(sata.ReadGDLBadBlocks(list), 0u);
    std::unique_ptr<uint8_t[]> entries;
    uint32_t length = 0;
    ASSERT_EQ(sata.GetGrownDefectList(&entries, &length), 0u);
    std::vector<uint8_t> expected(entries.get(), entries.get() + length);
    expected.resize(8192, 0);
    EXPECT_EQ(list, expected);
    EXPECT_TRUE(messages.empty());
}

// A failure before the data phase leaves the caller's vector as it was. A failed data read leaves
// it resized to 8192 zero bytes.
TEST_F(VendorToolsTest, ReadFailuresLeaveTheVectorAsTheStepDecides)
{
    const std::vector<uint8_t> before = {1, 2, 3};
    struct Case {
        std::function<void()> fail;
        uint32_t result;
        const char* what;
        std::vector<uint8_t> after;
    };
    for (const GrownDefectRead& r : kGrownDefectReads) {
        for (const Case& c : {
                 Case{[&] { drive->injectFault(FailNth(SctTransfer::KeyWrite, 1)); }, 5u,
                      "Read grown defect list request failed", before},
                 Case{[&] { refuseNextWait(0xC00D); }, 0xC00Du, "Error response from read grown defect list request",
                      before},
                 Case{[&] { neverConfirmNextWait(); }, QZ_SATA_TIMEOUT_ERROR,
                      "Error response from read grown defect list request", before},
                 Case{[&] { drive->injectFault(FailNth(SctTransfer::DataRead, 1)); }, 5u,
                      "Read grown defect list data response read failed", std::vector<uint8_t>(8192, 0)},
             }) {
            messages.clear();
            c.fail();
            std::vector<uint8_t> out = before;
            EXPECT_EQ(printed([&] { return (sata.*r.read)(out); }).first, c.result) << r.name << ": " << c.what;
            EXPECT_EQ(messages, (Messages{{c.what, ""}})) << r.name;
            EXPECT_EQ(out, c.after) << r.name << ": " << c.what;
        }
    }
}

// ------------------------------------------------------------ random data

TEST_F(VendorToolsTest, RandomDataOfFunctionSectors)
{
    std::vector<uint8_t> out(7000, 0x55);
    // Only the low byte of 0x305, 5, is used: five sectors, 2560 bytes. The key carries 05 00, and
    // the read count and transfer length match it.
    const auto [result, text] = printed([&] { return sata.generateRandomData(0x305, out); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(text, "");
    ASSERT_EQ(out.size(), 2560u) << "the low byte, 5, counts the sectors";
    EXPECT_NE(out, std::vector<uint8_t>(2560, 0x55));
    EXPECT_NE(out, std::vector<uint8_t>(2560, 0));

    const auto journal = drive->journal();
    EXPECT_EQ(StepsOf(journal), "key,status,data-in");
    const auto key = KeyAt(journal, 0);
    EXPECT_EQ(key.sctAction, 0xC614);
    EXPECT_EQ(key.dataOut[2], 0x05);
    EXPECT_EQ(key.dataOut[3], 0x00);
    const auto read = EntriesOf(journal, SctTransfer::DataRead).at(0);
    EXPECT_EQ(read.ata.count, 5);
    EXPECT_EQ(read.request.dxferLen, 2560u);

    // Function 15 gives 15 * 512 = 7680 bytes, resizing the same vector down from 2560.
    ASSERT_EQ(sata.generateRandomData(15, out), 0u);
    EXPECT_EQ(out.size(), 15u * 512);
}

// For 0x100 the low byte is 0, so function 0 is sent with no data phase and the vector is emptied.
TEST_F(VendorToolsTest, RandomDataOfNoSectorsReadsNothing)
{
    std::vector<uint8_t> out = {1, 2, 3};
    EXPECT_EQ(sata.generateRandomData(0x100, out), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(StepsOf(drive->journal()), "key,status");
    EXPECT_EQ(KeyAt(drive->journal(), 0).sctFunction, 0);
}

// Each of these has a low byte of 16 or more (0x1FF has 0xFF) and is refused before any command,
// leaving the vector untouched.
TEST_F(VendorToolsTest, RandomDataFunctionsFromSixteenAreRefused)
{
    for (unsigned f : {16u, 0x1Fu, 0xFFu, 0x1FFu}) {
        std::vector<uint8_t> out = {4};
        EXPECT_EQ(sata.generateRandomData(f, out), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR) << f;
        EXPECT_EQ(out, std::vector<uint8_t>{4}) << f;
    }
    EXPECT_TRUE(drive->journal().empty());
    EXPECT_TRUE(messages.empty());
}

// With 3 sectors, a failed data read leaves 1536 zero bytes. Earlier failures leave the vector as
// it was.
TEST_F(VendorToolsTest, RandomDataFailuresGoToTheCallback)
{
    const std::vector<uint8_t> before = {9, 9};
    struct Case {
        std::function<void()> fail;
        uint32_t result;
        std::pair<std::string, std::string> message;
        std::vector<uint8_t> after;
    };
    for (const Case& c : {
             Case{[&] { drive->injectFault(FailNth(SctTransfer::KeyWrite, 1)); }, 5u,
                  {"Generate Random Data write failed", ""}, before},
             Case{[&] { refuseNextWait(0x0001); }, 1u,
                  {"Error response from Generate Random Data request", "(0x00000001:QZ_SCT (0001h): Invalid Function Code)"},
                  before},
             Case{[&] { drive->injectFault(FailNth(SctTransfer::DataRead, 1)); }, 5u,
                  {"Generate Random Data response read failed", ""}, std::vector<uint8_t>(1536, 0)},
         }) {
        messages.clear();
        c.fail();
        std::vector<uint8_t> out = before;
        EXPECT_EQ(printed([&] { return sata.generateRandomData(3, out); }).first, c.result) << c.message.first;
        EXPECT_EQ(messages, Messages{c.message});
        EXPECT_EQ(out, c.after) << c.message.first;
    }
}

// EmptyCommand returns 0 and leaves the journal empty.
TEST_F(VendorToolsTest, TheEmptyCommandSendsNothing)
{
    EXPECT_EQ(sata.EmptyCommand(), 0u);
    EXPECT_TRUE(drive->journal().empty());
}
