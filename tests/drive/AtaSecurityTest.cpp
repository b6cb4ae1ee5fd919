/*
 * Tests the ATA security operations of QZ_SATA against a simulated drive: secure erase, unlock,
 * disable, set password and the combined unlock-or-set. Each test gives the drive a security
 * state, runs an operation, then reads the security commands from the drive's journal, checking
 * the registers, timeout and 512-byte data sector of each, the drive's state afterwards and what
 * was printed. Small helpers take the control word, the 32-byte password and the identifier out of
 * a recorded data sector. The last tests turn on command dumps to check that no password is
 * printed, and count the wipes of every password copy an operation makes.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "drive/QZ_SATA.h"

using testing::HasSubstr;

namespace {

// The frame of 72 tildes that several operations print around their messages.
const std::string tildeLine = std::string(72, '~') + "\n";

// The fields of a security data sector as the drive received it.
uint16_t Control(const sim::JournalEntry& e)
{
    // A little-endian word from bytes 0 and 1; at() makes a command without a data sector fail the
    // test instead of reading past the data.
    return static_cast<uint16_t>(e.dataOut.at(0) | e.dataOut.at(1) << 8);
}

sim::SecurityPassword Password(const sim::JournalEntry& e)
{
    sim::SecurityPassword password;
    // Bytes 2 to 33 are the 32-byte password.
    std::copy(e.dataOut.begin() + 2, e.dataOut.begin() + 34, password.begin());
    return password;
}

uint16_t Identifier(const sim::JournalEntry& e)
{
    // A little-endian word from bytes 34 and 35.
    return static_cast<uint16_t>(e.dataOut.at(34) | e.dataOut.at(35) << 8);
}

// A data-out security command through the 12-byte pass-through: one sector.
void ExpectSectorOut(const sim::JournalEntry& e, uint32_t timeout)
{
    // One sector out: a count of 1, no feature or LBA, 512 bytes and the given timeout.
    EXPECT_EQ(e.ata.opcode, 0xA1);
    EXPECT_EQ(e.ata.protocolByte, 0x0A);
    EXPECT_EQ(e.ata.transferByte, 0x26);
    EXPECT_EQ(e.ata.count, 1);
    EXPECT_EQ(e.ata.feature, 0);
    EXPECT_EQ(e.ata.lbaLow | e.ata.lbaMid | e.ata.lbaHigh, 0);
    EXPECT_EQ(e.request.dxferLen, 512u);
    EXPECT_EQ(e.request.timeout, timeout);
    // 476 = 512 - 36, so every byte after the identifier must be zero.
    EXPECT_EQ(std::vector<uint8_t>(e.dataOut.begin() + 36, e.dataOut.end()), std::vector<uint8_t>(476, 0));
}

// Enabled() installs these, and the tests compare recorded sectors against them.
const sim::SecurityPassword userPassword = sim::MakeSecurityPassword("user secret");
const sim::SecurityPassword masterPassword = sim::MakeSecurityPassword("master secret");

// A drive whose security is enabled with the user and master passwords above.
sim::SecurityState Enabled(bool locked = false)
{
    // Every other field keeps the SecurityState default.
    sim::SecurityState state;
    state.enabled = true;
    state.locked = locked;
    state.userPassword = userPassword;
    state.masterPassword = masterPassword;
    return state;
}

}  // namespace

// The control word the erase must send: bit 0 for the master password and bit 1 for an enhanced
// erase, so enhanced with master gives 0x0003.
struct EraseCase {
    bool enhanced;
    bool master;
    uint16_t control;
};

// Names each parameter by its control word in test output.
void PrintTo(const EraseCase& c, std::ostream* os)
{
    *os << "control " << c.control;
}

class SecureErase : public SimulatedDrivesTest, public testing::WithParamInterface<EraseCase> {};

TEST_P(SecureErase, PreparesThenErasesWithTheControlWord)
{
    const EraseCase& c = GetParam();
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSecurity(Enabled());
    QZ_SATA sata("/dev/sg0");
    const sim::SecurityPassword& password = c.master ? masterPassword : userPassword;
    std::string error = "untouched";
    StdoutCapture out;
    // Success returns 0, prints nothing and leaves the error text as it was.
    EXPECT_EQ(sata.SecureErase(password.data(), &error, c.enhanced, c.master), 0u);
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(error, "untouched");

    // The journal's commands in the range given, here the security commands only.
    const auto commands = CommandsOf(drive, 0xF1, 0xF6);
    ASSERT_EQ(commands.size(), 2u);
    const sim::JournalEntry& prepare = commands[0];
    EXPECT_EQ(prepare.ata.command, 0xF3);
    EXPECT_EQ(prepare.ata.protocolByte, 0x06);
    EXPECT_EQ(prepare.ata.transferByte, 0x20);
    EXPECT_EQ(prepare.request.dxferLen, 0u);
    // The prepare carries no data and has a 20-second timeout; the erase unit that follows gets
    // 300 seconds.
    EXPECT_EQ(prepare.request.timeout, 20000u);
    const sim::JournalEntry& unit = commands[1];
    EXPECT_EQ(unit.ata.command, 0xF4);
    ExpectSectorOut(unit, 300000);
    EXPECT_EQ(Control(unit), c.control);
    EXPECT_EQ(Password(unit), password);
    EXPECT_EQ(Identifier(unit), 0);

    const sim::SecurityState after = drive.security();
    EXPECT_EQ(after.erasures, 1);
    EXPECT_EQ(after.lastEraseEnhanced, c.enhanced);
    EXPECT_FALSE(after.enabled) << "the erase removes the user password";
}

INSTANTIATE_TEST_SUITE_P(ControlWords, SecureErase,
                         testing::Values(EraseCase{false, false, 0x0000}, EraseCase{false, true, 0x0001},
                                         EraseCase{true, false, 0x0002}, EraseCase{true, true, 0x0003}));

TEST_F(SimulatedDrivesTest, SecureEraseStopsWhenThePrepareFails)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSecurity(Enabled());
    // The fault aborts prepare commands, enough for both calls below.
    drive.injectFault(AbortedCommands(2, [](const sim::AtaRegisters& a) { return a.command == 0xF3; }));
    QZ_SATA sata("/dev/sg0");
    std::string error;
    // The error text names the failed step and the sense key and ends with two line feeds.
    EXPECT_EQ(sata.SecureErase(userPassword.data(), &error, false, false), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    EXPECT_THAT(error, testing::StartsWith("SecureErase:: Prepare Secure Erase (0xF3) command returned ERROR: Device "
                                           "IOCTL could not be properly executed.  \n Sense Key: Command aborted\n"));
    EXPECT_THAT(error, testing::EndsWith("\n\n"));
    // A null error pointer gives the same result with no text written.
    EXPECT_EQ(sata.SecureErase(userPassword.data(), nullptr, false, false), QZ_SG_DEVICE_CHECK_CONDITION_ERROR)
        << "no error text asked for";

    const auto commands = CommandsOf(drive, 0xF1, 0xF6);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].ata.command, 0xF3);
    // Each call stops after its prepare, so two prepares and no erase unit are recorded.
    EXPECT_EQ(commands[1].ata.command, 0xF3) << "no erase unit after a failed prepare";
    EXPECT_EQ(drive.security().erasures, 0);
}

TEST_F(SimulatedDrivesTest, SecureEraseWithAWrongPasswordReportsTheEraseUnit)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSecurity(Enabled());
    QZ_SATA sata("/dev/sg0");
    const sim::SecurityPassword wrong = sim::MakeSecurityPassword("wrong");
    std::string error;
    // The prepare takes no password, so the refusal comes at the erase unit and the message names
    // that step.
    EXPECT_EQ(sata.SecureErase(wrong.data(), &error, false, false), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    EXPECT_THAT(error, testing::StartsWith("SecureErase:: Secure Erase Unit (0xF4) command returned ERROR: Device IOCTL "
                                           "could not be properly executed."));
    // A refused erase leaves no erasure and the security enabled.
    EXPECT_EQ(drive.security().erasures, 0);
    EXPECT_TRUE(drive.security().enabled);
}

TEST_F(SimulatedDrivesTest, SecurityUnlockSendsTheTextAsPassword)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSecurity(Enabled(true));
    QZ_SATA sata("/dev/sg0");
    StdoutCapture out;
    // A second argument of 0 sends control 0x0001 with the master password; 1 sends 0x0000 with
    // the user password.
    EXPECT_EQ(sata.SecurityUnlock("master secret", 0), 0u) << "user 0: the master password";
    EXPECT_EQ(out.finish(), "");
    EXPECT_FALSE(drive.security().locked);

    // Relocks the drive so the second unlock has something to do.
    drive.setSecurity(Enabled(true));
    EXPECT_EQ(sata.SecurityUnlock("user secret", 1), 0u);
    EXPECT_FALSE(drive.security().locked);

    const auto commands = CommandsOf(drive, 0xF1, 0xF6);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].ata.command, 0xF2);
    ExpectSectorOut(commands[0], 5000);
    EXPECT_EQ(Control(commands[0]), 0x0001);
    EXPECT_EQ(Password(commands[0]), masterPassword);
    EXPECT_EQ(Control(commands[1]), 0x0000);
    EXPECT_EQ(Password(commands[1]), userPassword);
}

TEST_F(SimulatedDrivesTest, SecurityUnlockTakesTextsOfAtMost32Characters)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    const std::string longest(32, 'p');
    sim::SecurityState state = Enabled(true);
    state.userPassword = sim::MakeSecurityPassword(longest);
    drive.setSecurity(state);
    QZ_SATA sata("/dev/sg0");
    // A text of exactly 32 characters fills the whole password field.
    EXPECT_EQ(sata.SecurityUnlock(longest.c_str(), 1), 0u);
    const auto commands = CommandsOf(drive, 0xF1, 0xF6);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(Password(commands[0]), sim::MakeSecurityPassword(longest)) << "all 32 bytes, no terminator";

    // Clears the journal so the check below covers only the refused calls.
    drive.clearJournal();
    const std::string tooLong(33, 'p');
    EXPECT_EQ(sata.SecurityUnlock(tooLong.c_str(), 1), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
    EXPECT_EQ(sata.SecurityUnlock(nullptr, 1), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
    EXPECT_TRUE(drive.journal().empty()) << "refused before anything is sent";
}

TEST_F(SimulatedDrivesTest, SecurityDisablePasswordSendsTheIdentifierBit)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSecurity(Enabled());
    QZ_SATA sata("/dev/sg0");
    const sim::SecurityPassword wrong = sim::MakeSecurityPassword("wrong");
    // The second argument picks the password kind as for unlock: 1 sends control 0x0000, which the
    // wrong password fails, and 0 sends 0x0001 with the master password.
    EXPECT_EQ(sata.SecurityDisablePassword(wrong.data(), 1), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    EXPECT_TRUE(drive.security().enabled);
    EXPECT_EQ(sata.SecurityDisablePassword(masterPassword.data(), 0), 0u);
    EXPECT_FALSE(drive.security().enabled);

    const auto commands = CommandsOf(drive, 0xF1, 0xF6);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].ata.command, 0xF6);
    ExpectSectorOut(commands[1], 5000);
    EXPECT_EQ(Control(commands[0]), 0x0000);
    EXPECT_EQ(Control(commands[1]), 0x0001);
    EXPECT_EQ(Password(commands[1]), masterPassword);
}

// The master identifier the drive holds, and the one the set command must send.
struct IdentifierCase {
    uint16_t current;
    uint16_t sent;
};

void PrintTo(const IdentifierCase& c, std::ostream* os)
{
    *os << "identifier " << c.current;
}

class MasterIdentifier : public SimulatedDrivesTest, public testing::WithParamInterface<IdentifierCase> {};

TEST_P(MasterIdentifier, SetPasswordSendsTheNextLowerIdentifier)
{
    const IdentifierCase& c = GetParam();
    sim::SimulatedDrive& drive = bed.addDrive(0);
    sim::SecurityState state;
    // The state's other fields keep their defaults, as used for a set password.
    state.masterIdentifier = c.current;
    drive.setSecurity(state);
    QZ_SATA sata("/dev/sg0");
    const sim::SecurityPassword password = sim::MakeSecurityPassword("new master");
    StdoutCapture out;
    // With identifier 0x0002 the next lower, 0x0001, is sent; from 0x0001 the next lower would be
    // 0x0000, so 0xFFFE is sent instead.
    EXPECT_EQ(sata.SecuritySetPassword(password.data(), 0), 0u);
    EXPECT_EQ(out.finish(), tildeLine +
                                "\tSecurity is supported on this drive - changing the password\n"
                                "Waiting for drive to settle...\n"
                                "Master password changed  successfully \n" +
                                tildeLine);
    // One 2-second settle before the outcome is printed.
    EXPECT_EQ(clock.sleeps, std::vector<unsigned>{2});

    const auto commands = CommandsOf(drive, 0xF1, 0xF6);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].ata.command, 0xF1);
    ExpectSectorOut(commands[0], 5000);
    EXPECT_EQ(Control(commands[0]), 0x0001);
    EXPECT_EQ(Password(commands[0]), password);
    EXPECT_EQ(Identifier(commands[0]), c.sent);
    EXPECT_EQ(drive.security().masterIdentifier, c.sent);
    EXPECT_EQ(drive.security().masterPassword, password);
    EXPECT_EQ(drive.identifyData()[184] | drive.identifyData()[185] << 8, c.sent) << "identify word 92";
}

// 0000h and FFFFh would leave the drive's identifier as it was: FFFEh is sent.
INSTANTIATE_TEST_SUITE_P(Identifiers, MasterIdentifier,
                         testing::Values(IdentifierCase{0x0000, 0xFFFE}, IdentifierCase{0xFFFE, 0xFFFD},
                                         IdentifierCase{0x0002, 0x0001}, IdentifierCase{0x0001, 0xFFFE},
                                         IdentifierCase{0xFFFF, 0xFFFE}));

TEST_F(SimulatedDrivesTest, SetMasterPasswordThatTheDriveIgnores)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    // The drive completes the command without taking the password.
    sim::Fault ignored;
    // The drive completes the command without taking the password.
    ignored.sense = sim::SenseSpec{0x01};
    ignored.matches = [](const sim::AtaRegisters& a) { return a.command == 0xF1; };
    drive.injectFault(ignored);
    QZ_SATA sata("/dev/sg0");
    const sim::SecurityPassword password = sim::MakeSecurityPassword("new master");
    StdoutCapture out;
    // The result is still 0, but the printed text reports that the password did not change.
    EXPECT_EQ(sata.SecuritySetPassword(password.data(), 0), 0u);
    EXPECT_EQ(out.finish(), tildeLine +
                                "\tSecurity is supported on this drive - changing the password\n"
                                "Waiting for drive to settle...\n"
                                "--- Could not change the password --- \n" +
                                tildeLine);
}

TEST_F(SimulatedDrivesTest, SetUserPasswordEnablesSecurity)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    StdoutCapture out;
    EXPECT_EQ(sata.SecuritySetPassword(userPassword.data(), 1), 0u);
    // Setting the user password prints no opening frame and sends control 0x0000 with identifier
    // 0.
    EXPECT_EQ(out.finish(), "Waiting for drive to settle...\n"
                            "\tUser password applied. Drive's security is enabled\n" +
                                tildeLine);
    const auto commands = CommandsOf(drive, 0xF1, 0xF6);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(Control(commands[0]), 0x0000);
    EXPECT_EQ(Identifier(commands[0]), 0) << "no identifier for the user password";
    EXPECT_TRUE(drive.security().enabled);
    EXPECT_EQ(drive.security().userPassword, userPassword);
}

TEST_F(SimulatedDrivesTest, SetPasswordOnAFrozenDrive)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    sim::SecurityState state;
    state.frozen = true;
    drive.setSecurity(state);
    QZ_SATA sata("/dev/sg0");
    {
        StdoutCapture out;
        // A frozen drive refuses both kinds; neither settles, and the master attempt still prints
        // its opening line.
        EXPECT_EQ(sata.SecuritySetPassword(userPassword.data(), 1), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
        EXPECT_EQ(out.finish(), "\tError setting up password\n" + tildeLine);
    }
    StdoutCapture out;
    EXPECT_EQ(sata.SecuritySetPassword(masterPassword.data(), 0), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    EXPECT_EQ(out.finish(), tildeLine + "\tSecurity is supported on this drive - changing the password\n" +
                                "\tError setting up password\n" + tildeLine);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(SimulatedDrivesTest, UnlockOrSetOnADriveWithoutSecurity)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    sim::SecurityState state;
    state.supported = false;
    drive.setSecurity(state);
    QZ_SATA sata("/dev/sg0");
    StdoutCapture out;
    // With security unsupported the operation returns 0, prints a notice and sends no security
    // command.
    EXPECT_EQ(sata.UnlockOrSetSecurityPassword("old", "new"), 0u);
    EXPECT_EQ(out.finish(), "Security not supported on this drive - aborting the command\n");
    EXPECT_TRUE(CommandsOf(drive, 0xF1, 0xF6).empty());
}

TEST_F(SimulatedDrivesTest, UnlockOrSetUnlocksWithTheMasterPasswordFirst)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSecurity(Enabled(true));
    QZ_SATA sata("/dev/sg0");
    StdoutCapture out;
    // The master unlock is tried first; once it succeeds no user unlock follows and nothing is
    // printed.
    EXPECT_EQ(sata.UnlockOrSetSecurityPassword("master secret", "new"), 0u);
    EXPECT_EQ(out.finish(), "");
    EXPECT_FALSE(drive.security().locked);
    const auto commands = CommandsOf(drive, 0xF1, 0xF6);
    ASSERT_EQ(commands.size(), 1u) << "no user unlock after the master unlock";
    EXPECT_EQ(commands[0].ata.command, 0xF2);
    EXPECT_EQ(Control(commands[0]), 0x0001);
}

TEST_F(SimulatedDrivesTest, UnlockOrSetTriesTheUserPasswordNext)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSecurity(Enabled(true));
    QZ_SATA sata("/dev/sg0");
    // The failed master unlock is followed by a user unlock with the same text, which succeeds.
    EXPECT_EQ(sata.UnlockOrSetSecurityPassword("user secret", "new"), 0u);
    EXPECT_FALSE(drive.security().locked);
    const auto commands = CommandsOf(drive, 0xF1, 0xF6);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(Control(commands[0]), 0x0001);
    EXPECT_EQ(Control(commands[1]), 0x0000);
    EXPECT_EQ(Password(commands[1]), userPassword);
}

TEST_F(SimulatedDrivesTest, UnlockOrSetReportsADriveThatStaysLocked)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSecurity(Enabled(true));
    QZ_SATA sata("/dev/sg0");
    StdoutCapture out;
    // Both unlocks fail, so the drive stays locked with two failed attempts, one per password
    // kind.
    EXPECT_EQ(sata.UnlockOrSetSecurityPassword("wrong", "new"), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    EXPECT_EQ(out.finish(), tildeLine +
                                "Could not unlock the the drive : '(0x11000001:QZ_SG_DEVICE_CHECK_CONDITION_ERROR)' "
                                "(285212673)\n" +
                                tildeLine);
    EXPECT_TRUE(drive.security().locked);
    EXPECT_EQ(drive.security().failedAttempts, 2);
}

TEST_F(SimulatedDrivesTest, UnlockOrSetSetsTheMasterPasswordOfAnUnlockedDrive)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSecurity(Enabled(false));
    QZ_SATA sata("/dev/sg0");
    StdoutCapture out;
    // On an unlocked drive the new text becomes the master password with one set command; the
    // unlock text is not sent.
    EXPECT_EQ(sata.UnlockOrSetSecurityPassword("", "fresh master"), 0u);
    EXPECT_THAT(out.finish(), HasSubstr("Master password changed  successfully \n"));
    EXPECT_EQ(drive.security().masterPassword, sim::MakeSecurityPassword("fresh master"));
    const auto commands = CommandsOf(drive, 0xF1, 0xF6);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].ata.command, 0xF1);
    EXPECT_EQ(Control(commands[0]), 0x0001);
}

TEST_F(SimulatedDrivesTest, UnlockOrSetReportsAPasswordThatWasNotSet)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    sim::SecurityState state;
    state.frozen = true;
    drive.setSecurity(state);
    QZ_SATA sata("/dev/sg0");
    StdoutCapture out;
    // The frozen drive refuses the master password, and the error is returned and printed.
    EXPECT_EQ(sata.UnlockOrSetSecurityPassword("", "fresh master"), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    EXPECT_THAT(out.finish(), HasSubstr("\tError setting up password\n"));
}

TEST_F(SimulatedDrivesTest, UnlockOrSetWithoutIdentify)
{
    // No drive is on /dev/sg9, so the identify fails and its error ends the operation.
    QZ_SATA sata("/dev/sg9");
    StdoutCapture out;
    EXPECT_EQ(sata.UnlockOrSetSecurityPassword("old", "new"), QZ_SATA_DEVICE_NOT_PRESENT_ERROR);
    EXPECT_EQ(out.finish(), tildeLine +
                                "\tCould not get Identity from the drive : "
                                "'(0x00100001:QZ_SATA_DEVICE_NOT_PRESENT_ERROR)' (1048577)\n" +
                                tildeLine);
}

TEST_F(SimulatedDrivesTest, UnlockOrSetWhenIdentifyFailsAfterTheUnlock)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSecurity(Enabled(true));
    // The first identify answers, the one after the master unlock does not.
    int identifies = 0;
    // The fault counts identify commands and aborts only the second one, the one after the master
    // unlock attempt.
    drive.injectFault(AbortedCommands(1, [&identifies](const sim::AtaRegisters& a) {
        return a.command == 0xEC && ++identifies == 2;
    }));
    QZ_SATA sata("/dev/sg0");
    StdoutCapture out;
    EXPECT_EQ(sata.UnlockOrSetSecurityPassword("wrong", "new"), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    // Unlike the message above, this one has no line feed before the closing frame.
    EXPECT_EQ(out.finish(), tildeLine +
                                "\tCould not get Identity from the drive : "
                                "'(0x11000001:QZ_SG_DEVICE_CHECK_CONDITION_ERROR)' (285212673)" +
                                tildeLine);
}

// A case's name and the unlock and new texts it passes.
struct RefusedTexts {
    const char* name;
    const char* unlock;
    const char* fresh;
};

void PrintTo(const RefusedTexts& c, std::ostream* os)
{
    *os << c.name;
}

class UnlockOrSetRefuses : public SimulatedDrivesTest, public testing::WithParamInterface<RefusedTexts> {};

TEST_P(UnlockOrSetRefuses, BeforeAnythingIsSent)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    StdoutCapture out;
    EXPECT_EQ(sata.UnlockOrSetSecurityPassword(GetParam().unlock, GetParam().fresh),
              QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
    EXPECT_EQ(out.finish(), "");
    // Refused texts send nothing and print nothing.
    EXPECT_TRUE(drive.journal().empty());
}

// The string lives for the whole program, so the pointer taken by c_str() stays valid when the
// cases run.
const std::string thirtyThree(33, 'x');
INSTANTIATE_TEST_SUITE_P(Texts, UnlockOrSetRefuses,
                         testing::Values(RefusedTexts{"LongUnlock", thirtyThree.c_str(), "new"},
                                         RefusedTexts{"NullUnlock", nullptr, "new"},
                                         RefusedTexts{"LongNew", "old", thirtyThree.c_str()},
                                         RefusedTexts{"EmptyNew", "old", ""},
                                         RefusedTexts{"NullNew", "old", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatedDrivesTest, SecurityStateThroughSetLockUnlockAndErase)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata("/dev/sg0");
    StdoutCapture quiet;
    ASSERT_EQ(sata.SecuritySetPassword(userPassword.data(), 1), 0u);
    ASSERT_EQ(sata.SecuritySetPassword(masterPassword.data(), 0), 0u);
    // With a user password set, the power cycle leaves the drive locked.
    drive.powerCycle();
    EXPECT_TRUE(drive.security().locked);

    // Five wrong passwords make the attempt count expire: then even the right
    // one is refused until the next power cycle.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sata.SecurityUnlock("wrong", 1), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    // After five failures the right password is also refused.
    EXPECT_EQ(sata.SecurityUnlock("user secret", 1), QZ_SG_DEVICE_CHECK_CONDITION_ERROR);
    uint8_t identify[512];
    ASSERT_EQ(sata.Identify(identify), 0u);
    // Byte 256 of the identify data holds the bits named in the message.
    EXPECT_EQ(identify[256], 0x01 | 0x02 | 0x04 | 0x10 | 0x20) << "supported, enabled, locked, expired";
    // A power cycle resets the failed-attempt count, so the right password works again.
    drive.powerCycle();
    EXPECT_EQ(sata.SecurityUnlock("user secret", 1), 0u);

    // A locked drive is erased with the master password, which also unlocks it.
    drive.powerCycle();
    // An enhanced master erase of the locked drive also clears its enabled and locked bits.
    EXPECT_EQ(sata.SecureErase(masterPassword.data(), nullptr, true, true), 0u);
    ASSERT_EQ(sata.Identify(identify), 0u);
    EXPECT_EQ(identify[256], 0x01 | 0x20) << "supported, no longer enabled or locked";
}

TEST_F(SimulatedDrivesTest, PasswordsNeverAppearInTheDumps)
{
    sim::SimulatedDrive& drive = bed.addDrive(0);
    drive.setSecurity(Enabled(true));
    QZ_SATA sata("/dev/sg0");
    // Command tracing is on, so every sector sent would be dumped unless it is redacted.
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    sata.UnlockOrSetSecurityPassword("user secret", "new");
    sata.SecurityDisablePassword(userPassword.data(), 1);
    sata.SecuritySetPassword(masterPassword.data(), 0);
    sata.SecureErase(masterPassword.data(), nullptr, false, true);
    const std::string printed = out.finish();

    // Six commands: a failed master unlock and the user unlock, one disable, one set, and the
    // erase's prepare and unit.
    EXPECT_EQ(CommandsOf(drive, 0xF1, 0xF6).size(), 6u);
    // "user secret" and "master secret" as the dump would show their bytes.
    EXPECT_THAT(printed, testing::Not(HasSubstr("75 73 65 72 20 73")));
    EXPECT_THAT(printed, testing::Not(HasSubstr("6D 61 73 74 65 72")));
    EXPECT_THAT(printed, testing::Not(HasSubstr("secret")));
    // Each data sector that carries a password is dumped as this one line instead of its bytes.
    EXPECT_THAT(printed, HasSubstr("Buffer Content:\n----------------\n<512 bytes redacted: the buffer holds a "
                                   "password or key>\n"));
}

// Every copy of a password that an operation makes is wiped before its memory
// goes: each command record that carried it, and each 32-byte password made
// from a text. Passwords the drive takes and ones it refuses alike.
TEST_F(SimulatedDrivesTest, PasswordsAreWipedFromEveryCopyTheOperationMade)
{
    struct Case {
        const char* name;
        sim::SecurityState state;
        std::function<uint32_t(QZ_SATA&)> run;
        uint32_t result;
        std::string sent;   // the password the drive received
        size_t records;     // command records that carried it
        size_t textCopies;  // 32-byte passwords made from its text
    };
    // The new master password one case sets; its lambda captures it by reference, so it must live
    // through the loop.
    const sim::SecurityPassword newMaster = sim::MakeSecurityPassword("new master");
    const Case cases[] = {
        {"secure erase", Enabled(), [](QZ_SATA& s) { return s.SecureErase(userPassword.data(), nullptr, false, false); },
         0, "user secret", 1, 0},
        {"unlock", Enabled(true), [](QZ_SATA& s) { return s.SecurityUnlock("user secret", 1); }, 0, "user secret", 1,
         1},
        {"unlock refused", Enabled(true), [](QZ_SATA& s) { return s.SecurityUnlock("wrong", 1); },
         QZ_SG_DEVICE_CHECK_CONDITION_ERROR, "wrong", 1, 1},
        {"disable", Enabled(), [](QZ_SATA& s) { return s.SecurityDisablePassword(userPassword.data(), 1); }, 0,
         "user secret", 1, 0},
        {"set master", Enabled(), [&](QZ_SATA& s) { return s.SecuritySetPassword(newMaster.data(), 0); }, 0,
         "new master", 1, 0},
        // The unlock text is copied once by the combined operation and once by
        // each unlock it tries: master first, then user.
        {"unlock or set: master unlock", Enabled(true),
         [](QZ_SATA& s) { return s.UnlockOrSetSecurityPassword("master secret", "new"); }, 0, "master secret", 1, 2},
        {"unlock or set: user unlock", Enabled(true),
         [](QZ_SATA& s) { return s.UnlockOrSetSecurityPassword("user secret", "new"); }, 0, "user secret", 2, 3},
        {"unlock or set: new master", Enabled(),
         [](QZ_SATA& s) { return s.UnlockOrSetSecurityPassword("old", "new master"); }, 0, "new master", 1, 1},
    };
    // Each case gets a fresh drive on its own node, so journals and security states never mix.
    int node = 0;
    for (const Case& c : cases) {
        sim::SimulatedDrive& drive = bed.addDrive(node);
        drive.setSecurity(c.state);
        QZ_SATA sata(sim::SimTestbed::nodePath(node++).c_str());
        const sim::SecurityPassword sent = sim::MakeSecurityPassword(c.sent);
        // The sent password as bytes, which the recorder compares against the wiped memory.
        const std::vector<uint8_t> secret(sent.begin(), sent.end());
        // The recorder is asked below for wipes of a command record's size and of a 32-byte
        // password, each holding the sent password.
        WipeRecorder recorder;
        StdoutCapture quiet;
        EXPECT_EQ(c.run(sata), c.result) << c.name;
        quiet.finish();
        size_t carried = 0;
        // Only 512-byte sectors holding the password count, so the data-less prepare of the erase
        // case adds nothing.
        for (const sim::JournalEntry& e : CommandsOf(drive, 0xF1, 0xF6))
            carried += e.dataOut.size() == 512 && Password(e) == sent;
        EXPECT_EQ(carried, c.records) << c.name << ": the commands the drive received";
        EXPECT_EQ(recorder.count(sizeof(AtaCommand), secret), c.records) << c.name << ": wiped command records";
        EXPECT_EQ(recorder.count(secret.size(), secret), c.textCopies) << c.name << ": wiped password texts";
    }
}
