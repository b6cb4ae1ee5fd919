/*
 * Drives the manufacturing self-test runner, QZ_SATA::ManufacturingSelfTest, against a simulated
 * drive. It checks the return codes, the error, message, log and word fields left in the
 * QZ_MSTData record, the texts handed to the message callback or printed, and the exact drive
 * traffic sent. The MSTRunner fixture holds one simulated drive, a QZ_SATA for /dev/sg0 and a
 * record whose error is preset to a marker, so each test can tell whether a call wrote it. Traffic
 * reduces the drive's journal to short tokens that tests compare in order or count. Tests cover
 * reading results, starting, aborting, completing, status polls, the status request and the
 * argument gates.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "MSTLogFixture.h"
#include "MSTTestSupport.h"
#include "mst/MSTNameTables.h"
#include "mst/MSTRunner.h"

using testing::HasSubstr;
using testing::StartsWith;
using Tarvomeld::CommandLine::CommandArguments;

namespace {

using Lines = std::vector<std::string>;

// Return code and error value the runner yields whenever an injected fault makes a drive command
// fail with the Aborted sense data.
constexpr uint32_t CHECK_CONDITION = QZ_SG_DEVICE_CHECK_CONDITION_ERROR;
// Written into data->error by SetUp and by tests before a call; finding it unchanged afterwards
// shows the call left the field alone.
constexpr uint32_t PRESET_ERROR = 0x1234;
// Sense data given to every fault injected in these tests.
const sim::SenseSpec Aborted{0x0B, 0, 0};
// Text the runner puts in its message after a failed drive command; tests match it as part of a
// longer prefix.
const std::string IoctlText = "Device IOCTL could not be properly executed.";

// The self-test exchange in a drive's journal: reads of log F9h with their
// sector counts ("F9h:4"), setup writes ("F8h"), the self-test actions
// sent ("C035h/1") and STANDBY IMMEDIATE ("standby").
Lines Traffic(const std::vector<sim::JournalEntry>& journal)
{
    // Only the commands tested below produce a token; every other journal entry, including other
    // log accesses and other SCT actions, is dropped. Command 0xB0 is SMART, with feature D5h a
    // log read and D6h a log write; the log address is in lbaLow and the sector count in count.
    Lines traffic;
    for (const sim::JournalEntry& e : journal) {
        const sim::AtaRegisters& a = e.ata;
        if (a.command == 0xE0)
            traffic.push_back("standby");
        else if (a.command == 0xB0 && a.feature == 0xD5 && a.lbaLow == 0xF9)
            traffic.push_back("F9h:" + std::to_string(a.count));
        else if (a.command == 0xB0 && a.feature == 0xD6 && a.lbaLow == 0xF8)
            traffic.push_back("F8h");
        else if (a.command == 0xB0 && a.feature == 0xD6 && a.lbaLow == 0xE0 && e.dataOut.size() >= 4) {
            // From the bytes sent, so that a command the drive failed shows too.
            const unsigned action = e.dataOut[0] | e.dataOut[1] << 8;
            // Action and function are little-endian 16-bit values in bytes 0-1 and 2-3, so bytes
            // 35 C0 01 00 give action 0xC035 and function 1, printed as "C035h/1". The longest
            // possible text, "FFFFh/65535", fits the 16-byte buffer.
            const unsigned function = e.dataOut[2] | e.dataOut[3] << 8;
            char text[16];
            snprintf(text, sizeof text, "%04Xh/%u", action, function);
            // Only actions C035h to C037h are kept, so the clear-SMART action that a fault below
            // targets (C100h) never shows in the traffic.
            if (action >= 0xC035 && action <= 0xC037)
                traffic.push_back(text);
        }
    }
    return traffic;
}

// Number of tokens equal to item; tests use it to count status polls, which a wait that runs out
// repeats eleven times.
size_t Count(const Lines& traffic, const std::string& item)
{
    return static_cast<size_t>(std::count(traffic.begin(), traffic.end(), item));
}

// A log of the version with distinct bytes from byte 20 on.
std::vector<uint8_t> PatternedLog(uint32_t version)
{
    // Each byte from 20 up becomes i*7+3 truncated to eight bits, e.g. byte 20 is 143 and byte 40
    // is 27, so a copy taken from the wrong offset shows as a mismatch; bytes below 20 keep what
    // TestLog put there.
    TestLog log(version);
    for (size_t i = 20; i < log.bytes.size(); ++i)
        log.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return log.bytes;
}

// Fixture for every test here: the drive comes from bed.addDrive(0) and sata addresses /dev/sg0.
// Looping tests reset the drive with driveAt or clear its journal before each case, since the
// drive persists across cases.
class MSTRunner : public SimulatedDrivesTest {
protected:
    void SetUp() override
    {
        SimulatedDrivesTest::SetUp();
        // MST features are switched off so a feature enabled through feature strings, as
        // FeatureStringsAreAppliedOnEveryCall does, cannot change the runner's behaviour in this
        // test.
        SwitchMSTFeaturesOff();
        data->error = PRESET_ERROR;
    }
    void TearDown() override
    {
        // Switched off again because feature strings enable features in the FeatureList singleton,
        // which outlives the fixture.
        SwitchMSTFeaturesOff();
        // Releases the word array left by the last call; run nulls the pointer before each call,
        // so after a call that allocated nothing this delete[] sees null and does nothing.
        delete[] data->words;
    }

    // Runs a command; a setup's earlier word array is released first.
    uint32_t run(uint32_t command, const QZ_MSTMessage& message)
    {
        // Freeing and nulling before the call means that if the call allocates no new array, the
        // record holds null rather than a pointer that TearDown or the next run would free a
        // second time.
        delete[] data->words;
        data->words = nullptr;
        // The record and arguments go in by pointer, so tests read back whatever the runner wrote
        // into data after the call.
        return sata.ManufacturingSelfTest(command, data.get(), &arguments, message);
    }
    // The default callback appends each text to said, so tests can check exactly which lines the
    // runner reported and in what order.
    uint32_t run(uint32_t command) { return run(command, collect); }

    void setCommandString(const std::string& text)
    {
        // snprintf truncates to the field's size and always terminates, so an over-long command
        // string cannot overrun commandString.
        snprintf(data->commandString, sizeof data->commandString, "%s", text.c_str());
    }
    // A drive with the results log (or an empty one of the version), in the state.
    void driveAt(const std::vector<uint8_t>& log, uint16_t state, uint16_t result = 0)
    {
        drive.setSelfTestLog(log);
        drive.setSelfTestState(state, result);
        // The completion delay is zeroed and scripted status words dropped, so settings from an
        // earlier loop case cannot leak into the next.
        drive.setSelfTestCompleteDelay(0);
        drive.clearSelfTestScript();
    }
    void driveAt(uint32_t version, uint16_t state, uint16_t result = 0)
    {
        driveAt(TestLog(version).bytes, state, result);
    }

    std::string message() const { return data->message; }
    // Covers every command since the journal was last cleared, which is why looping tests clear it
    // before each case.
    Lines traffic() const { return Traffic(drive.journal()); }

    sim::SimulatedDrive& drive = bed.addDrive(0);
    QZ_SATA sata{"/dev/sg0"};
    std::unique_ptr<QZ_MSTData> data = std::make_unique<QZ_MSTData>();
    CommandArguments arguments;
    Lines said;
    // Declared after said because it captures this and appends to said; tests pass nullptr instead
    // to make the runner print to standard output.
    QZ_MSTMessage collect = [this](const std::string& text) { said.push_back(text); };
};

}  // namespace

// Takes one test through its whole life: a start with the single command W:5, the drive finishing
// with result 0, a results read showing it waiting for COMPLETE, then COMPLETE returning the drive
// to state 0.
TEST_F(MSTRunner, ATestFromStartToCompletion)
{
    setCommandString("W:5");
    EXPECT_EQ(run(QZ_MST_START_NOW), 0u);
    drive.finishSelfTest(0);

    EXPECT_EQ(run(QZ_MST_READ_RESULTS), 0u);
    const MSTResultsLog log = ParseMSTResultsLog(data->log, sizeof data->log);
    EXPECT_EQ(formatMSTStatusLinesForVersion(log),
              (Lines{"MST Test State : Waiting for COMPLETE", "MST Test Result: No Error"}));

    EXPECT_EQ(run(QZ_MST_COMPLETE), 0u);
    EXPECT_EQ(message(), "Device returned 'Idle' status.");
    EXPECT_EQ(said.back(), "Manufacturing Self Test: COMPLETE requested from drive state \"Waiting for COMPLETE\"");
    EXPECT_EQ(drive.selfTestState(), 0);
}

// Reading the results log.

TEST_F(MSTRunner, ResultsReadKeepsAsMuchOfTheLogAsItsVersionHolds)
{
    // Each case gives the log version, the sector count the runner must read for it, and how many
    // bytes from log byte 8 it keeps: 1536 for versions 0 to 3, 1944 for 4, 2964 for 5 and none
    // for 6 or 9. Version 5 needs six sectors (3072 bytes) since 8 + 2964 = 2972 exceeds the 2048
    // of four.
    struct Case {
        uint32_t version;
        uint8_t sectors;
        size_t kept;
    };
    const Case cases[] = {{0, 4, 1536}, {2, 4, 1536}, {3, 4, 1536}, {4, 4, 1944},
                          {5, 6, 2964}, {6, 4, 0},    {9, 4, 0}};
    for (const Case& c : cases) {
        drive.setSelfTestLog(PatternedLog(c.version));
        drive.clearJournal();
        // Filling the field with 0xEE and planting "stale" lets the checks below prove the runner
        // writes exactly kept bytes and clears the message.
        memset(data->log, 0xEE, sizeof data->log);
        snprintf(data->message, sizeof data->message, "stale");

        // Odd versions use QZ_MST_READ_RESULTS_ALSO and even ones QZ_MST_READ_RESULTS, so both
        // commands meet old and new versions.
        EXPECT_EQ(run(c.version % 2 ? QZ_MST_READ_RESULTS_ALSO : QZ_MST_READ_RESULTS), 0u) << c.version;
        // logVersion is set even for versions 6 and 9, where no bytes are kept.
        EXPECT_EQ(data->logVersion, c.version);
        EXPECT_EQ(message(), "") << c.version;
        const std::string sectors = "F9h:" + std::to_string(c.sectors);
        // A one-sector read learns the version, then the full log is read twice at that version's
        // sector count.
        EXPECT_EQ(traffic(), (Lines{"F9h:1", sectors, sectors})) << "the results are read twice: " << c.version;

        const std::vector<uint8_t> sent = drive.selfTestLog();
        const std::vector<uint8_t> kept(data->log, data->log + c.kept);
        // Kept bytes start at log offset 8, so data->log[0] holds the drive's log byte 8.
        EXPECT_EQ(kept, std::vector<uint8_t>(sent.begin() + 8, sent.begin() + 8 + c.kept)) << c.version;
        EXPECT_TRUE(std::all_of(data->log + c.kept, data->log + sizeof data->log, [](uint8_t b) { return b == 0xEE; }))
            << "nothing beyond the version's last event: " << c.version;
    }
}

TEST_F(MSTRunner, ASecondResultsReadThatMovesLessKeepsNothingOfTheFirst)
{
    struct Case {
        uint32_t version;
        uint32_t moved;  // bytes of the second results read that reach the host
        size_t kept;
    };
    // moved is what reaches the host on the third F9h read; kept is the version's full length. The
    // runner must zero the field through kept and copy only what arrived, keeping nothing of the
    // complete first read; 0 moved, as for version 2, leaves all 1536 bytes zero.
    const Case cases[] = {{4, 1024, 1944}, {5, 2560, 2964}, {2, 0, 1536}};
    for (const Case& c : cases) {
        drive.setSelfTestLog(PatternedLog(c.version));
        drive.clearJournal();
        memset(data->log, 0xEE, sizeof data->log);
        // Index 2 is the third F9h read, the second full read of the results.
        drive.injectFault(sim::SmartLogShortRead(0xF9, 2, c.moved));

        EXPECT_EQ(run(QZ_MST_READ_RESULTS), 0u) << c.version;
        const std::vector<sim::JournalEntry> journal = drive.journal();
        ASSERT_EQ(journal.size(), 3u);
        EXPECT_EQ(journal[1].reply.resid, 0u);
        // Version 4 reads four 512-byte sectors, so with 2048 requested and 1024 moved the residue
        // is 1024.
        EXPECT_EQ(journal[2].reply.resid, journal[2].request.dxferLen - c.moved) << "the driver reports the residue";

        // What the second read moved, then zeros through the version's last
        // event, then the field as it was.
        const std::vector<uint8_t> sent = drive.selfTestLog();
        std::vector<uint8_t> expected(sizeof data->log, 0xEE);
        std::fill(expected.begin(), expected.begin() + c.kept, 0);
        // The reply's first 8 bytes are not kept, so only a read moving more than 8 bytes puts
        // event bytes in the field; for version 4, log bytes 8..1023 land in field bytes 0..1015
        // and bytes 1016..1943 stay zero.
        if (c.moved > 8)
            std::copy(sent.begin() + 8, sent.begin() + c.moved, expected.begin());
        EXPECT_EQ(std::vector<uint8_t>(data->log, data->log + sizeof data->log), expected) << c.version;
    }
}

TEST_F(MSTRunner, AFailedReadOfTheResultsEndsTheCallWithItsCode)
{
    // skip picks which of the three F9h reads fails: 0 the one-sector version read, 1 and 2 the
    // full reads. Each must end the call with CHECK_CONDITION in error and leave logVersion at the
    // 77 planted beforehand.
    for (int skip = 0; skip < 3; ++skip) {
        data->error = PRESET_ERROR;
        data->logVersion = 77;
        drive.injectFault(sim::SmartLogFault(0xD5, 0xF9, skip, Aborted));
        EXPECT_EQ(run(QZ_MST_READ_RESULTS), CHECK_CONDITION) << skip;
        EXPECT_EQ(data->error, CHECK_CONDITION);
        EXPECT_THAT(message(), StartsWith("Manufacturing Self Test: Cannot perform the requested task: " + IoctlText));
        EXPECT_EQ(data->logVersion, 77u);
    }
}

// Setting up and starting.

TEST_F(MSTRunner, StartsAtOnceOrAtTheNextPowerCycle)
{
    struct Case {
        uint32_t command;
        std::string message;
        Lines traffic;
        uint16_t state;
    };
    // START_NOW sends C035h with function 1 and leaves the drive Running (state 2);
    // START_AT_POWER_CYCLE sends function 0, polls once, then sends STANDBY IMMEDIATE and leaves
    // it Activated (state 1). The power-cycle message indents its second line by 28 spaces.
    const Case cases[] = {
        {QZ_MST_START_NOW, "Device returned 'Running' status\nMST has started.", {"F8h", "C035h/1", "F9h:4"}, 2},
        {QZ_MST_START_AT_POWER_CYCLE,
         "Device returned 'Activated' status\n" + std::string(28, ' ') +
             "You may now power cycle the drive to start MST...",
         {"F8h", "C035h/0", "F9h:4", "standby"},
         1},
    };
    for (const Case& c : cases) {
        drive.setSelfTestState(0);
        drive.clearJournal();
        said.clear();
        // D:30--E must compile to the seven words checked below, the same for both commands.
        setCommandString("D:30--E");

        EXPECT_EQ(run(c.command), 0u);
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(traffic(), c.traffic);
        EXPECT_EQ(drive.selfTestState(), c.state);
        EXPECT_EQ(data->error, PRESET_ERROR) << "left as the caller set it";
        EXPECT_THAT(said, testing::Contains(HasSubstr("Validation  : Passed"))) << "the report goes to the callback";

        // The word stream, little-endian from byte 0, the rest zero.
        const uint32_t words[] = {0x1004, 1, 1, 30, 0x1002, 0, 0x8888CAFE};
        sim::Sector expected{};
        // The expected sector starts as zeros and the words fill its first 28 bytes, so any stray
        // byte after the stream fails the comparison.
        memcpy(expected.data(), words, sizeof words);
        EXPECT_EQ(drive.selfTestSetup(), expected);
        ASSERT_EQ(data->wordCount, 7u);
        // data->words holds the same seven words the drive received, so callers see the stream
        // that was sent.
        EXPECT_TRUE(std::equal(words, words + 7, data->words));
    }
    // One clear per setup, and the loop ran two setups.
    EXPECT_EQ(drive.smartClears(), 2) << "every setup clears the SMART data first";
    // The power-cycle case left the drive Activated; a power cycle moves it to Running, state 2.
    drive.powerCycle();
    EXPECT_EQ(drive.selfTestState(), 2);
}

// With a null callback the validation report is printed instead, starting with the input string
// and the verdict.
TEST_F(MSTRunner, WithoutACallbackTheValidationReportGoesToStandardOutput)
{
    setCommandString("W:5");
    StdoutCapture output;
    EXPECT_EQ(run(QZ_MST_START_NOW, nullptr), 0u);
    const std::string printed = output.finish();
    EXPECT_THAT(printed, HasSubstr("Input String: W:5\nValidation  : Passed\n"));
}

// After a start the runner polls for Activated; a scripted word that never reports it makes the
// call give up with QZ_MST_START_TIMEOUT, write 0 into error and name the last status in the
// message.
TEST_F(MSTRunner, AStartThatNeverReportsActivatedTimesOutWithTheLastStatusText)
{
    const std::string fatal = "Manufacturing Self Test: FATAL_ERROR: MST did not return 'STATUS_ACTIVATED' status after "
                              "receiving the request. Status = ";
    struct Case {
        uint32_t version;
        uint32_t word;
        std::string text;
    };
    // Version 2 words are named whole, and an unknown one prints as two hex digits ("0x09"). For
    // versions 4 and 5 the low half picks the name, so 0x00050003 reads as COMPLETED, but an
    // unknown word prints in full: 0x00050009 gives "0x50009".
    const Case cases[] = {
        {2, 0, "QZ_MST_STATUS_IDLE"},
        {2, 3, "QZ_MST_STATUS_COMPLETED. Please issue a GET_DETAILED_STATUS command to clear the previous MST results."},
        {2, 4, "QZ_MST_STATUS_ABORTED."},
        {2, 5, "QZ_MST_STATUS_INVALID_INPUT. Please check the input parameters."},
        {2, 6,
         "QZ_MST_STATUS_CYCLE_TIMED_OUT. Please issue a GET_DETAILED_STATUS command to clear the previous MST results."},
        {2, 7, "QZ_MST_STATUS_LOG_READ_FAILED."},
        {2, 9, "0x09"},
        {4, 0x00050003, "QZ_MST_STATUS_COMPLETED. Please issue a GET_DETAILED_STATUS command to clear the previous "
                        "MST results."},
        {4, 0x00050009, "0x50009"},
        {5, 0x00050003, "QZ_MST_STATUS_COMPLETED. Please issue a GET_DETAILED_STATUS command to clear the previous "
                        "MST results."},
    };
    for (const Case& c : cases) {
        driveAt(c.version, 0);
        // -1 keeps the word for every later poll.
        drive.scriptSelfTestStatus(c.word, -1);
        drive.clearJournal();
        data->error = PRESET_ERROR;
        setCommandString("E");

        EXPECT_EQ(run(QZ_MST_START_NOW), QZ_MST_START_TIMEOUT) << c.word;
        EXPECT_EQ(data->error, 0u);
        EXPECT_EQ(message(), fatal + c.text);
        EXPECT_EQ(Count(traffic(), "F9h:4"), 11u) << "a read a second while under ten seconds have passed";
        // No standby is sent when the start never became active.
        EXPECT_EQ(Count(traffic(), "standby"), 0u);
    }
}

// Three gates stop a start before any drive command: a failed validation without the exact option,
// a string that does not compile, and a stream too long for the setup sector.
TEST_F(MSTRunner, GatesBeforeTheDrive)
{
    const std::string hint = "The command line argument -IGNORE_VALIDATION can be used to continue execution after a "
                             "parameter validation failure";
    // Validation fails, and no exact -IGNORE_VALIDATION.
    for (const char* option : {"", "-ignore_validation", "-IGNORE_VALIDATION=", " -IGNORE_VALIDATION"}) {
        // Only the exact text -IGNORE_VALIDATION counts; an empty option, lower case, a trailing
        // '=' and a leading space all leave validation in force.
        arguments.options = {option};
        setCommandString("W:abc");
        StdoutCapture output;
        EXPECT_EQ(run(QZ_MST_START_NOW), QZ_SATA_MST_INVALID_PARAMETER_ERROR) << option;
        EXPECT_THAT(output.finish(), HasSubstr("Warning:  MST parameter validation did not pass.\n"));
        EXPECT_EQ(message(), hint);
        // The validation gate leaves error alone; only the later gates write it.
        EXPECT_EQ(data->error, PRESET_ERROR);
        EXPECT_TRUE(drive.journal().empty()) << option;
    }

    // Validation ignored, but the string does not compile.
    arguments.options = {"-IGNORE_VALIDATION"};
    {
        StdoutCapture output;
        // W:abc still fails to compile, so the runner prints the exception and returns
        // QZ_COMMAND_FAILURE.
        EXPECT_EQ(run(QZ_MST_START_NOW), QZ_COMMAND_FAILURE);
        EXPECT_THAT(output.finish(), HasSubstr("Exception: "));
    }
    EXPECT_EQ(data->error, QZ_COMMAND_FAILURE);
    EXPECT_EQ(message(), "Manufacturing Self Test: FATAL_ERROR: The supplied command string appears to be invalid.");
    EXPECT_TRUE(drive.journal().empty());

    // A stream longer than the setup sector: 64 erase commands are 129 words.
    arguments.options.clear();
    // Options were cleared so validation runs again, and error is re-preset to see the length gate
    // write it.
    data->error = PRESET_ERROR;
    std::string erases = "E";
    // Builds "E" followed by 63 "--E", 64 erase commands in all.
    for (int i = 1; i < 64; ++i)
        erases += "--E";
    setCommandString(erases);
    EXPECT_EQ(run(QZ_MST_START_NOW), QZ_SATA_MST_INVALID_NUM_PARMS_ERROR);
    EXPECT_EQ(data->error, QZ_SATA_MST_INVALID_NUM_PARMS_ERROR);
    // wordCount is filled with the compiled length even though nothing is sent: 129 against the
    // 128 four-byte words of a 512-byte sector.
    EXPECT_EQ(data->wordCount, 129u);
    EXPECT_EQ(message(), "Manufacturing Self Test: FATAL_ERROR: The supplied command string compiles to 129 words; "
                         "at most 128 fit the setup sector.");
    EXPECT_TRUE(drive.journal().empty()) << "refused before any drive command";

    // 63 of them (127 words) fill the sector but for its last word.
    setCommandString(erases.substr(3));
    // substr(3) drops the leading "E--", leaving 63 erases.
    EXPECT_EQ(run(QZ_MST_START_NOW), 0u);
    const sim::Sector setup = drive.selfTestSetup();
    // Word 126 spans bytes 504..507; word 127, bytes 508..511, is the sector's last and stays
    // zero.
    EXPECT_EQ(setup[4 * 126], 0xFE) << "the sentinel in word 126";
    EXPECT_EQ(setup[4 * 127], 0x00);
}

// With validation ignored, a string the drive rejects is still sent; the start then times out with
// the drive reporting invalid input and its setup marked invalid.
TEST_F(MSTRunner, IgnoredValidationGoesOnToTheDrive)
{
    arguments.options = {"-IGNORE_VALIDATION"};
    driveAt(2, 0);
    setCommandString("X");  // compiles to an opcode the drive does not know
    StdoutCapture output;
    EXPECT_EQ(run(QZ_MST_START_NOW), QZ_MST_START_TIMEOUT);
    EXPECT_THAT(output.finish(), HasSubstr("Warning:  MST parameter validation did not pass.\n"));
    EXPECT_THAT(message(), testing::EndsWith("Status = QZ_MST_STATUS_INVALID_INPUT. Please check the input parameters."));
    EXPECT_FALSE(drive.selfTestSetupValid());
    // The start action is sent once; the timeout comes from polling, not from resending.
    EXPECT_EQ(Count(traffic(), "C035h/1"), 1u);
}

// A callback that throws during validation is caught; the runner prints an internal-error note and
// still starts the test, leaving the drive Running.
TEST_F(MSTRunner, AnExceptionDuringValidationIsReportedAndTheStartGoesOn)
{
    setCommandString("W:5");
    StdoutCapture output;
    EXPECT_EQ(run(QZ_MST_START_NOW, [](const std::string&) { throw std::runtime_error("sink broke"); }), 0u);
    EXPECT_THAT(output.finish(), HasSubstr("Internal Error: MST parameter validation failed.Note: The MST operation "
                                           "will continue as requested"));
    EXPECT_EQ(drive.selfTestState(), 2);
}

// The cases fail each step in turn: clearing SMART, writing the setup, sending the start action
// and the first status poll. The first two leave error at the preset; from the start action on,
// CHECK_CONDITION is written. The clear-SMART case shows no traffic because Traffic drops that
// action.
TEST_F(MSTRunner, EachFailingStepOfAStartEndsIt)
{
    struct Case {
        const char* name;
        sim::Fault fault;
        std::string message;
        bool errorWritten;
        Lines traffic;
    };
    const std::string canNot = "Manufacturing Self Test: Can not perform the requested task: ";
    const Case cases[] = {
        {"clear SMART", sim::SctActionFault(0xC100, Aborted), canNot + "Clear SMART", false, {}},
        {"setup write", sim::SmartLogFault(0xD6, 0xF8, 0, Aborted), canNot + IoctlText, false, {"F8h"}},
        {"start write", sim::SctActionFault(0xC035, Aborted), canNot + IoctlText, true, {"F8h", "C035h/1"}},
        {"status poll", sim::SmartLogFault(0xD5, 0xF9, 0, Aborted),
         "Manufacturing Self Test:  Can not perform the requested task: " + IoctlText, true,
         {"F8h", "C035h/1", "F9h:4"}},
    };
    for (const Case& c : cases) {
        drive.setSelfTestState(0);
        drive.clearJournal();
        drive.injectFault(c.fault);
        data->error = PRESET_ERROR;
        setCommandString("E");

        EXPECT_EQ(run(QZ_MST_START_NOW), CHECK_CONDITION) << c.name;
        EXPECT_THAT(message(), StartsWith(c.message)) << c.name;
        EXPECT_EQ(data->error, c.errorWritten ? CHECK_CONDITION : PRESET_ERROR) << c.name;
        EXPECT_EQ(traffic(), c.traffic) << c.name;
    }
    // message() still holds the last case's text, the failed status poll.
    EXPECT_THAT(message(), testing::EndsWith(" since could not get the current status."));
}

TEST_F(MSTRunner, DebugLinesMarkEachStep)
{
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    setCommandString("D:30");
    StdoutCapture output;
    EXPECT_EQ(run(QZ_MST_START_AT_POWER_CYCLE), 0u);
    const std::string printed = output.finish();
    size_t at = 0;
    // The trace must show these steps in this order; each search starts at the previous match.
    for (const char* step : {"\n\nParameter breakdown:\n", "Clear SMART...", "Configure MST...", "Start MST...",
                             "Check MST State...", "Standby Immediate..."}) {
        const size_t found = printed.find(step, at);
        ASSERT_NE(found, std::string::npos) << step;
        at = found;
    }
}

// Aborting.

TEST_F(MSTRunner, AbortFromAnIdleDriveIsRefusedUnsent)
{
    // A version 4 log in state 0: the runner reads the state with a one-sector read, reports it to
    // the callback and refuses the abort without sending it, so error stays at the preset.
    driveAt(4, 0);
    EXPECT_EQ(run(QZ_MST_ABORT), QZ_COMMAND_FAILURE);
    EXPECT_EQ(message(), "Manufacturing Self Test: Can not abort from state \"Not Activated\"");
    EXPECT_EQ(said, Lines{"Manufacturing Self Test: ABORT requested from drive state \"Not Activated\""});
    EXPECT_EQ(traffic(), Lines{"F9h:1"});
    EXPECT_EQ(data->error, PRESET_ERROR);
}

// A version 2 log in state 2: the abort is sent and the first poll already reports word 4, so the
// wait ends after one poll.
TEST_F(MSTRunner, AbortOfOlderLogsEndsEarlyOnTheAbortedStatus)
{
    driveAt(2, 2);
    StdoutCapture output;
    EXPECT_EQ(run(QZ_MST_ABORT), 0u);
    EXPECT_EQ(output.finish(), "Test state after abort: Unknown State: 4\n");
    EXPECT_EQ(traffic(), (Lines{"F9h:1", "C036h/0", "F9h:4"}));
    EXPECT_EQ(said, Lines{"Manufacturing Self Test: ABORT requested from drive state \"Running\""});
}

// For versions 3 to 5 the drive moves to state 3 with result 4 after the abort, the wait never
// sees the word 4 and runs all eleven polls, yet the call still returns 0 and prints Waiting for
// COMPLETE.
TEST_F(MSTRunner, AbortOfNewerLogsSucceedsAfterTheWholePoll)
{
    struct Case {
        uint32_t version;
        uint16_t state;
        const char* name;
    };
    const Case cases[] = {{3, 2, "Running"}, {4, 1, "Activated"}, {5, 2, "Running"}};
    for (const Case& c : cases) {
        driveAt(c.version, c.state);
        drive.clearJournal();
        said.clear();
        data->error = PRESET_ERROR;
        StdoutCapture output;
        EXPECT_EQ(run(QZ_MST_ABORT), 0u) << c.version;
        EXPECT_EQ(output.finish(), "Test state after abort: Waiting for COMPLETE\n") << c.version;
        EXPECT_EQ(Count(traffic(), "F9h:4"), 11u) << "state 3 with result 4 is never the word 4: " << c.version;
        EXPECT_EQ(drive.selfTestResult(), 4);
        EXPECT_EQ(message(), "") << c.version;
        EXPECT_EQ(said, Lines{"Manufacturing Self Test: ABORT requested from drive state \"" + std::string(c.name) +
                              "\""})
            << c.version;
        EXPECT_EQ(data->error, PRESET_ERROR) << c.version;
    }
}

// A drive scripted to stay Running makes the abort wait run out:
// QZ_SATA_MST_INVALID_COMMAND_ERROR, error 0 and a second callback line saying the abort failed.
TEST_F(MSTRunner, AnAbortThatDoesNotTakeIsReported)
{
    driveAt(4, 2);
    drive.scriptSelfTestStatus(2, -1);
    StdoutCapture output;
    EXPECT_EQ(run(QZ_MST_ABORT), QZ_SATA_MST_INVALID_COMMAND_ERROR);
    EXPECT_EQ(output.finish(), "Test state after abort: Running\n");
    EXPECT_EQ(data->error, 0u);
    EXPECT_EQ(said, (Lines{"Manufacturing Self Test: ABORT requested from drive state \"Running\"",
                           "Manufacturing Self Test: Unable to abort operation"}));
}

// The first F9h read, of the state, fails; the abort is still sent and polled, nothing reaches the
// callback, and the trace shows the failed query.
TEST_F(MSTRunner, AbortGoesOnWhenTheStateCannotBeRead)
{
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    driveAt(2, 2);
    drive.injectFault(sim::SmartLogFault(0xD5, 0xF9, 0, Aborted));
    StdoutCapture output;
    EXPECT_EQ(run(QZ_MST_ABORT), 0u);
    EXPECT_THAT(output.finish(), HasSubstr("Status Query Failed: 11000001 285212673"));
    EXPECT_EQ(traffic(), (Lines{"F9h:1", "C036h/0", "F9h:4"}));
    EXPECT_TRUE(said.empty());
}

// A failing abort action, or a failing poll after it (the second F9h read), both end with
// CHECK_CONDITION stored in error.
TEST_F(MSTRunner, AbortFailures)
{
    const std::string wide = "Manufacturing Self Test:  Can not perform the requested task: " + IoctlText;
    for (const sim::Fault& fault :
         {sim::SctActionFault(0xC036, Aborted), sim::SmartLogFault(0xD5, 0xF9, 1, Aborted)}) {
        driveAt(2, 2);
        drive.injectFault(fault);
        data->error = PRESET_ERROR;
        EXPECT_EQ(run(QZ_MST_ABORT), CHECK_CONDITION);
        EXPECT_EQ(data->error, CHECK_CONDITION);
        EXPECT_THAT(message(), StartsWith(wide));
    }
}

// With no callback the state line is printed, followed by a newline.
TEST_F(MSTRunner, WithoutACallbackAbortTextsGoToStandardOutput)
{
    driveAt(4, 0);
    StdoutCapture output;
    EXPECT_EQ(run(QZ_MST_ABORT, nullptr), QZ_COMMAND_FAILURE);
    EXPECT_EQ(output.finish(), "Manufacturing Self Test: ABORT requested from drive state \"Not Activated\"\n");
}

// Completing.

TEST_F(MSTRunner, CompleteOutcomes)
{
    const std::string notCompleted = "Manufacturing Self Test: FATAL_ERROR: MST did not return "
                                     "'QZ_MST_STATUS_COMPLETED' status after receiving the request. Status = ";
    const std::string requested = "Manufacturing Self Test: COMPLETE requested from drive state ";
    struct Case {
        const char* name;
        uint32_t version;
        uint16_t state;
        int delay;                    // F9h reads before the drive acts on COMPLETE
        std::vector<uint32_t> script; // status words of the polls (each read once; the last for good)
        uint32_t result;
        std::string message;
        Lines said;
    };
    // COMPLETE is sent in every case. From states 3 or 1 with no delay the call returns at once; a
    // one-read delay adds the completed and state lines; two reads fail with QZ_COMMAND_FAILURE.
    // Running, or a word that never turns Idle, runs out after eleven polls with
    // QZ_SATA_MST_INVALID_COMMAND_ERROR.
    const Case cases[] = {
        {"at once", 4, 3, 0, {}, 0, "Device returned 'Idle' status.",
         {requested + "\"Waiting for COMPLETE\""}},
        {"activated", 4, 1, 0, {}, 0, "Device returned 'Activated' status.", {requested + "\"Activated\""}},
        {"one read late", 4, 3, 1, {}, 0, "",
         {requested + "\"Waiting for COMPLETE\"", "Device returned 'Completed' in response to COMPLETE request.",
          "Device state: \"Not Activated\""}},
        {"two reads late", 4, 3, 2, {}, QZ_COMMAND_FAILURE, "Error executing command",
         {requested + "\"Waiting for COMPLETE\""}},
        {"running", 4, 2, 0, {}, QZ_SATA_MST_INVALID_COMMAND_ERROR,
         notCompleted + "QZ_MST_STATUS_RUNNING. Please wait until current MST operation completes or issue an "
                        "ABORT command.",
         {requested + "\"Running\""}},
        {"cycle timed out", 2, 0, 0, {6}, QZ_SATA_MST_INVALID_COMMAND_ERROR,
         "Manufacturing Self Test: Device returned status 'cycle timed out.'  The self-test aborted because the "
         "cycle timeout limit was reached.  Please issue a COMPLETE command to clear the previous MST results.",
         {requested + "\"Unknown State: 6\""}},
        {"aborted", 2, 0, 0, {4}, QZ_SATA_MST_INVALID_COMMAND_ERROR, notCompleted + "QZ_MST_STATUS_ABORTED.",
         {requested + "\"Unknown State: 4\""}},
        {"invalid input", 2, 0, 0, {5}, QZ_SATA_MST_INVALID_COMMAND_ERROR,
         notCompleted + "QZ_MST_STATUS_INVALID_INPUT. Please check the input parameters.",
         {requested + "\"Unknown State: 5\""}},
        {"log read failed", 2, 0, 0, {7}, QZ_SATA_MST_INVALID_COMMAND_ERROR,
         notCompleted + "QZ_MST_STATUS_LOG_READ_FAILED.", {requested + "\"Unknown State: 7\""}},
        {"unknown", 4, 0, 0, {0x00010009}, QZ_SATA_MST_INVALID_COMMAND_ERROR, notCompleted + "0x09",
         {requested + "\"Unknown State: 9\""}},
        {"running, then idle", 4, 0, 0, {2, 2, 0}, 0, "Device returned 'Idle' status.",
         {requested + "\"Running\""}},
    };
    for (const Case& c : cases) {
        driveAt(c.version, c.state);
        drive.setSelfTestCompleteDelay(c.delay);
        for (size_t i = 0; i < c.script.size(); ++i)
            drive.scriptSelfTestStatus(c.script[i], i + 1 == c.script.size() ? -1 : 1);
        drive.clearJournal();
        said.clear();
        data->error = PRESET_ERROR;

        EXPECT_EQ(run(QZ_MST_COMPLETE), c.result) << c.name;
        EXPECT_EQ(message(), c.message) << c.name;
        EXPECT_EQ(said, c.said) << c.name;
        EXPECT_EQ(Count(traffic(), "C037h/0"), 1u) << "sent whatever the state: " << c.name;
        // Only the calls that run out write error, and they write 0.
        const bool timedOut = c.result == QZ_SATA_MST_INVALID_COMMAND_ERROR;
        EXPECT_EQ(data->error, timedOut ? 0u : PRESET_ERROR) << c.name;
        if (timedOut) {
            EXPECT_EQ(Count(traffic(), "F9h:4"), 11u) << c.name;
        }
    }
}

// With the drive acting one read late, the first poll is followed by a one-sector state read;
// failing that third F9h read ends the call with its CHECK_CONDITION.
TEST_F(MSTRunner, AnUnconfirmedCompletionReturnsTheFailedReadsCode)
{
    driveAt(4, 3);
    drive.setSelfTestCompleteDelay(1);
    drive.injectFault(sim::SmartLogFault(0xD5, 0xF9, 2, Aborted));  // the state asked after the first poll
    EXPECT_EQ(run(QZ_MST_COMPLETE), CHECK_CONDITION);
    EXPECT_EQ(data->error, CHECK_CONDITION);
    EXPECT_THAT(message(), StartsWith("Manufacturing Self Test: Cannot perform the requested task: " + IoctlText));
    EXPECT_EQ(traffic(), (Lines{"F9h:1", "C037h/0", "F9h:4", "F9h:1"}));
}

TEST_F(MSTRunner, CompleteFailures)
{
    struct Case {
        sim::Fault fault;
        std::string message;
    };
    // A failing COMPLETE action gives the "Can not" prefix and a failing poll the "Cannot" one;
    // both are matched exactly.
    const Case cases[] = {
        {sim::SctActionFault(0xC037, Aborted), "Manufacturing Self Test: Can not perform the requested task: "},
        {sim::SmartLogFault(0xD5, 0xF9, 1, Aborted), "Manufacturing Self Test: Cannot perform the requested task: "},
    };
    for (const Case& c : cases) {
        driveAt(4, 3);
        drive.injectFault(c.fault);
        data->error = PRESET_ERROR;
        EXPECT_EQ(run(QZ_MST_COMPLETE), CHECK_CONDITION);
        EXPECT_EQ(data->error, CHECK_CONDITION);
        EXPECT_THAT(message(), StartsWith(c.message + IoctlText));
    }

    // A failed state read before the request does not stop it.
    driveAt(4, 3);
    drive.clearJournal();
    // Index 0 fails the state read that comes before COMPLETE is sent.
    drive.injectFault(sim::SmartLogFault(0xD5, 0xF9, 0, Aborted));
    said.clear();
    EXPECT_EQ(run(QZ_MST_COMPLETE), 0u);
    // With no state read, no "requested from drive state" line is reported.
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(traffic(), (Lines{"F9h:1", "C037h/0", "F9h:4"}));
}

// The same three texts as the one-read-late case, each printed on its own line.
TEST_F(MSTRunner, WithoutACallbackCompleteTextsGoToStandardOutput)
{
    driveAt(4, 3);
    drive.setSelfTestCompleteDelay(1);
    StdoutCapture output;
    EXPECT_EQ(run(QZ_MST_COMPLETE, nullptr), 0u);
    EXPECT_EQ(output.finish(),
              "Manufacturing Self Test: COMPLETE requested from drive state \"Waiting for COMPLETE\"\n"
              "Device returned 'Completed' in response to COMPLETE request.\n"
              "Device state: \"Not Activated\"\n");
}

// Every status poll leaves its reply in the record.

TEST_F(MSTRunner, EachStatusPollKeepsTheFirst1536BytesOfItsReplyFromByte8)
{
    struct Case {
        const char* name;
        uint32_t command;
        uint16_t state;
    };
    // Start, abort and complete each poll status, and each poll copies 1536 bytes from log byte 8
    // even for version 4, whose results read keeps 1944; the field beyond stays 0xEE.
    const Case cases[] = {
        {"start", QZ_MST_START_NOW, 0}, {"abort", QZ_MST_ABORT, 2}, {"complete", QZ_MST_COMPLETE, 3}};
    for (const Case& c : cases) {
        driveAt(PatternedLog(4), c.state);
        memset(data->log, 0xEE, sizeof data->log);
        setCommandString("E");

        EXPECT_EQ(run(c.command), 0u) << c.name;
        // The drive's log as the last poll read it (the state has not moved since).
        const std::vector<uint8_t> sent = drive.selfTestLog();
        std::vector<uint8_t> expected(sizeof data->log, 0xEE);
        std::copy(sent.begin() + 8, sent.begin() + 8 + 1536, expected.begin());
        EXPECT_EQ(std::vector<uint8_t>(data->log, data->log + sizeof data->log), expected) << c.name;
    }
}

// The status request and the other commands.

TEST_F(MSTRunner, StatusRequestReadsStateAndResultByVersion)
{
    struct Case {
        uint32_t version;
        uint32_t word;
        uint32_t state;
        uint32_t result;
    };
    // For versions 3 to 5 the word splits into state in the low 16 bits and result in the high 16,
    // so 0x00040003 gives state 3 and result 4; versions 2 and 6 return the whole word as state
    // and 0 as result.
    const Case cases[] = {{3, 0x00040003, 3, 4}, {4, 0x00060002, 2, 6}, {5, 0x00000001, 1, 0},
                          {5, 0x00040003, 3, 4}, {2, 0x00040003, 0x00040003, 0}, {6, 0x00050003, 0x00050003, 0}};
    for (const Case& c : cases) {
        driveAt(c.version, 0);
        drive.scriptSelfTestStatus(c.word);
        uint32_t state = 99, result = 99;
        EXPECT_EQ(MST::StatusRequest(&sata, &state, &result), 0u) << c.version;
        EXPECT_EQ(state, c.state) << c.version;
        EXPECT_EQ(result, c.result) << c.version;
    }
    // A failed read returns its code and leaves both outputs at the values planted beforehand.
    drive.injectFault(sim::SmartLogFault(0xD5, 0xF9, 0, Aborted));
    uint32_t state = 99, result = 98;
    EXPECT_EQ(MST::StatusRequest(&sata, &state, &result), CHECK_CONDITION);
    EXPECT_EQ(state, 99u);
    EXPECT_EQ(result, 98u);
}

// Unknown commands return QZ_SATA_MST_INVALID_COMMAND_ERROR, clear the message and keep error; the
// trace prints 0xFFFFFFFF as -1. A null record is refused before any drive command, while null
// arguments are accepted.
TEST_F(MSTRunner, UnknownCommandsAndMissingRecords)
{
    snprintf(data->message, sizeof data->message, "stale");
    EXPECT_EQ(run(7), QZ_SATA_MST_INVALID_COMMAND_ERROR);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(data->error, PRESET_ERROR);
    {
        ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
        StdoutCapture output;
        EXPECT_EQ(run(0xFFFFFFFF), QZ_SATA_MST_INVALID_COMMAND_ERROR);
        EXPECT_EQ(output.finish(), "Manufacturing Self Test: An unknown command specified: -1.  \n");
    }
    EXPECT_EQ(sata.ManufacturingSelfTest(QZ_MST_READ_RESULTS, nullptr, &arguments, collect),
              QZ_SATA_INVALID_PARM_SPECIFIED_ERROR);
    EXPECT_TRUE(drive.journal().empty());

    // No arguments: no options and no feature strings.
    drive.setSelfTestLog(PatternedLog(4));
    EXPECT_EQ(sata.ManufacturingSelfTest(QZ_MST_READ_RESULTS, data.get(), nullptr, collect), 0u);
    EXPECT_EQ(data->logVersion, 4u);
}

// Even an unknown command applies the feature strings first, so MST::PrintECCX is enabled
// afterwards; TearDown switches it off again.
TEST_F(MSTRunner, FeatureStringsAreAppliedOnEveryCall)
{
    arguments.features = {"MST::PrintECCX"};
    // The return code is ignored here; only the feature it enables matters.
    run(7);
    EXPECT_TRUE(Tarvomeld::FeatureList::instance().isEnabled(MSTPrintEccxFeature));
}
