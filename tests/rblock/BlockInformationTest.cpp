/*
 * Tests the C03B block-information command. It covers argument parsing and the error list, the
 * vendor request built for each of the three tables, and, on a simulated drive, the full exchange:
 * a send, a status read of log E0h, a data read of log E1h, then the formatted table written to
 * the output file. Parse tests check results and errors directly. Drive tests run
 * QZ_SATA::GetBlockInformation and then inspect the drive's journal, the output file, the folder
 * listing and, under debug trace, captured standard output. Failure cases check the returned code
 * and that an existing file is left unchanged.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "DriveTestSupport.h"
#include "ThrownText.h"
#include "drive/QZ_SATA.h"
#include "rblock/BlockInformation.h"

using Tarvomeld::CommandC03B::Command;
using testing::HasSubstr;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed with everything in it.
class TempFolder {
public:
    // mkdtemp fills in the XXXXXX of the local array in place. A failure throws before path_ is
    // set, and a constructor that throws never reaches the destructor.
    TempFolder()
    {
        char name[] = "/tmp/rblock-test-XXXXXX";
        if (!mkdtemp(name))
            throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~TempFolder() { fs::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Joins with a plain slash, so folder / "logs/" keeps the trailing slash that the output-file
    // checks look at.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    // The names in the folder, sorted.
    Strings entries() const
    {
        Strings names;
        // directory_iterator gives no order, hence the sort before comparing lists.
        for (const auto& entry : fs::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A missing file reads as an empty string, since the unopened stream yields no characters.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream truncates any older content and is flushed and closed at the end of the
    // statement.
    std::ofstream(path, std::ios::binary) << text;
}

// The lines of a text whose every line ends with "\n"; a missing last line
// end shows as a last line "<unterminated>".
Strings Lines(const std::string& text)
{
    Strings lines;
    size_t start = 0;
    // start moves past each newline. Text after the last newline is not returned but flagged
    // below, so "a\nb" gives "a" then "<unterminated>".
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back("<unterminated>");
    return lines;
}

// parse's result is dropped; callers look at errors() instead.
Command Parsed(const Strings& arguments)
{
    Command command;
    command.parse(arguments);
    return command;
}

Command ForTable(const std::string& target, const std::string& rblock, const std::string& output)
{
    return Parsed({"-Target=" + target, "-RBlock=" + rblock, "-OutputFile=" + output});
}

TEST(BlockInformationCommand, EmptyArguments)
{
    Command command;
    EXPECT_FALSE(command.parse({}));
    // With no target set, makeRequest still throws and quotes the empty target.
    EXPECT_EQ(command.errors(), (Strings{"Error: No RBlock declared", "No output file provided"}));
    EXPECT_EQ(ThrownText([&] { command.makeRequest(); }), "Unknown target: \"\"");
}

// One table case: the target and R-Block text given, the request's sector count, its first six
// data bytes and the command's name.
struct RequestCase {
    const char* target;
    const char* rblock;
    unsigned int sectors;
    std::vector<uint8_t> head;  // data bytes 0-5
    const char* label;
};

TEST(BlockInformationCommand, Requests)
{
    // The head is action 0xC03B little-endian, the function code (0, 1, 2 for the three targets),
    // a zero byte, then the R-Block number little-endian, so 65535 becomes FF FF.
    for (const RequestCase& c : {
             RequestCase{"PETable", "0", 1, {0x3B, 0xC0, 0x00, 0x00, 0x00, 0x00},
                         "C03B GetBlockInformationPE Table  [0] "},
             RequestCase{"MappingTable", "5", 2, {0x3B, 0xC0, 0x01, 0x00, 0x05, 0x00},
                         "C03B GetBlockInformationMapping Table  [1] "},
             RequestCase{"SERootTags", "65535", 1, {0x3B, 0xC0, 0x02, 0x00, 0xFF, 0xFF},
                         "C03B GetBlockInformationDefinition Tags  [2] "}}) {
        Command command = ForTable(c.target, c.rblock, "out.txt");
        EXPECT_TRUE(command.errors().empty()) << c.target;
        Tarvomeld::SCTRequest request = command.makeRequest();
        const AtaCommand& ata = request.ataCommand();
        EXPECT_STREQ(ata.name, c.label);
        EXPECT_EQ(ata.sectorCount, c.sectors);
        // length is sectors times 512, so MappingTable's two sectors give 1024.
        EXPECT_EQ(ata.length, c.sectors * 512);
        EXPECT_EQ(ata.feature, 0xD6);
        EXPECT_EQ(ata.lbaLow, 0xE0);
        EXPECT_EQ(ata.flags, ATA_FLAGS_DATA_OUT);
        std::vector<uint8_t> expected = c.head;
        // Every byte after the six head bytes is zero up to the full transfer length.
        expected.resize(c.sectors * 512, 0);
        EXPECT_EQ(std::vector<uint8_t>(request.begin(), request.end()), expected) << c.target;
    }
}

// 70000 passes the lenient check and is listed as invalid; a request for it
// is refused instead of naming R-Block 4464.
TEST(BlockInformationCommand, RBlockOutOfRangeIsListedAndNeverRequested)
{
    Command command;
    EXPECT_TRUE(command.parse({"-Target=PETable", "-RBlock=70000", "-OutputFile=out.txt"}));
    EXPECT_EQ(command.errors(), (Strings{"Invalid RBlock: \"70000\""}));
    EXPECT_EQ(command.rBlockNumber(), 70000u);
    EXPECT_EQ(ThrownText([&] { command.makeRequest(); }), "Invalid RBlock: \"70000\"");
    // makeRequest refuses 12x even though the lenient reading takes it as 12, so no request is
    // built from a partly read number.
    EXPECT_EQ(ThrownText([&] { ForTable("PETable", "12x", "out.txt").makeRequest(); }), "Invalid RBlock: \"12x\"");
    EXPECT_EQ(ThrownText([&] { ForTable("PETable", "abc", "out.txt").makeRequest(); }), "Invalid RBlock: \"abc\"");
}

TEST(BlockInformationCommand, ParseChecks)
{
    TempFolder folder;
    // The logs subfolder exists so a path ending in logs/ passes the folder check and fails only
    // for lacking a file name.
    fs::create_directory(folder / "logs");
    struct Case {
        Strings arguments;
        bool result;
        Strings errors;
    };
    const std::string valid = "-OutputFile=" + (folder / "out.txt");
    // abc, which even the lenient reading rejects, counts as no R-Block at all and fails parse. "
    // 7" is read leniently, so parse succeeds with only the invalid entry. The missing/ case shows
    // that one path can raise both the folder error and the file-name error.
    for (const Case& c : {
             Case{{"-Target=PETable", "-RBlock=1", valid}, true, {}},
             // A missing or unknown target leaves the result true: callers
             // look at the error list too.
             Case{{"-RBlock=1", valid}, true, {}},
             Case{{"-Target=bad", "-RBlock=1", valid}, true, {"Error: Unrecognized target bad"}},
             Case{{"-RBlock=abc", valid}, false, {"Invalid RBlock: \"abc\"", "Error: No RBlock declared"}},
             Case{{"-RBlock= 7", valid}, true, {"Invalid RBlock: \" 7\""}},
             Case{{"-RBlock=1", "-OutputFile="}, false, {"No output file provided"}},
             Case{{"-RBlock=1", "-OutputFile=out.txt"}, true, {}},  // no folder part, no folder check
             Case{{"-RBlock=1", "-OutputFile=" + (folder / "missing/out.txt")}, false,
                  {"Error: Root directory is not accessible"}},
             Case{{"-RBlock=1", "-OutputFile=" + (folder / "missing/")}, false,
                  {"Error: Root directory is not accessible", "Error: No output file identified"}},
             Case{{"-RBlock=1", "-OutputFile=" + (folder / "logs/")}, false, {"Error: No output file identified"}},
             Case{{"-RBlock=1", "-OutputFile=."}, false, {"Error: No output file identified"}}}) {
        // A fresh Command per case, since a Command keeps its errors across parses.
        Command command;
        EXPECT_EQ(command.parse(c.arguments), c.result) << testing::PrintToString(c.arguments);
        EXPECT_EQ(command.errors(), c.errors) << testing::PrintToString(c.arguments);
    }
}

// A folder whose status cannot be read for another reason than its absence
// is no finding of the check: the filesystem error reaches the caller.
TEST(BlockInformationCommand, UnreadableFolderStatusThrows)
{
    Command command;
    // 300 characters in one path component exceed the 255-byte name limit of common filesystems.
    // Reading the folder's status therefore fails with a name-too-long error, not a not-found.
    const std::string tooLong(300, 'a');
    EXPECT_THROW(command.parse({"-RBlock=1", "-OutputFile=/tmp/" + tooLong + "/out.txt"}),
                 boost::filesystem::filesystem_error);
}

TEST(BlockInformationCommand, RepeatedParseReplacesTextsAndKeepsErrors)
{
    Command command = Parsed({"-Target=nope", "-RBlock=3", "-OutputFile=a.txt"});
    Command copy = command;
    EXPECT_TRUE(command.parse({"-Target=SERootTags", "-RBlock=8", "-OutputFile=b.txt"}));
    // This parse has no output file, so the output text is emptied and its error added. x replaces
    // 8 as the R-Block text even though it is invalid, and the errors accumulate from all three
    // parses in order.
    EXPECT_FALSE(command.parse({"-Target=MappingTable", "-RBlock=x"}));
    EXPECT_EQ(copy.functionCode(), 1u);  // copies share one state
    EXPECT_EQ(copy.rBlock(), "x");
    EXPECT_EQ(copy.outputFile(), "");
    EXPECT_EQ(copy.errors(), (Strings{"Error: Unrecognized target nope", "Invalid RBlock: \"x\"",
                                      "Error: No RBlock declared", "No output file provided"}));
}

// Fixture that adds drive 0 to the test bed and runs commands through a QZ_SATA opened on
// /dev/sg0.
class BlockInformationOnDrive : public SimulatedDrivesTest {
protected:
    void SetUp() override
    {
        SimulatedDrivesTest::SetUp();
        drive = &bed.addDrive(0);
    }

    uint32_t Run(const Command& command) { return sata.GetBlockInformation(command); }

    // Counts of status reads (log E0h) and data reads (log E1h).
    size_t Reads(uint8_t log) const { return CountLogReads(drive->journal(), log); }

    sim::SimulatedDrive* drive = nullptr;
    QZ_SATA sata{"/dev/sg0"};
    // folder must stay declared before output, which is built from it; members are initialized in
    // declaration order.
    TempFolder folder;
    const std::string output = folder / "out.txt";
};

// lineCount counts every line of the file, and an unterminated last line counts as one more.
struct TableCase {
    const char* name;
    const char* target;
    const char* rblock;
    uint16_t function;
    unsigned int sectors;
    size_t lineCount;
    std::vector<std::pair<size_t, std::string>> lines;  // some lines of the file by index
};

void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlockInformationTable : public BlockInformationOnDrive, public testing::WithParamInterface<TableCase> {};

// The default drive's table, asked for with the table's sector count, lands
// in the file; an older, longer file is replaced.
TEST_P(BlockInformationTable, WritesTheTableToTheFile)
{
    const TableCase& c = GetParam();
    // 50000 '#' bytes make the old file longer than any table, so a write that did not truncate
    // would leave a '#' tail for the find below to catch.
    WriteText(output, std::string(50000, '#'));
    ASSERT_EQ(Run(ForTable(c.target, c.rblock, output)), 0u);

    const std::string text = ReadText(output);
    const Strings lines = Lines(text);
    ASSERT_EQ(lines.size(), c.lineCount);
    EXPECT_EQ(text.find('#'), std::string::npos);
    for (const auto& [index, line] : c.lines)
        EXPECT_EQ(lines[index], line) << "line " << index;
    // Only out.txt remains in the folder: no temporary or side file is left beside it.
    EXPECT_EQ(folder.entries(), Strings{"out.txt"});

    const std::vector<sim::JournalEntry> journal = drive->journal();
    // Exactly three journal entries: the command send, one status read and one data read.
    ASSERT_EQ(journal.size(), 3u);
    const sim::JournalEntry& command = journal[0];
    EXPECT_TRUE(command.keySector);
    EXPECT_EQ(command.sctAction, 0xC03B);
    EXPECT_EQ(command.sctFunction, c.function);
    EXPECT_EQ(command.ata.count, c.sectors);
    const uint32_t rblock = static_cast<uint32_t>(std::stoul(c.rblock));
    // Same head as the request tests; R-Block 300 is 0x012C, so its bytes are 2C 01.
    std::vector<uint8_t> sent = {0x3B, 0xC0, uint8_t(c.function), 0, uint8_t(rblock), uint8_t(rblock >> 8)};
    sent.resize(c.sectors * 512, 0);
    EXPECT_EQ(command.dataOut, sent);
    EXPECT_EQ(journal[1].ata.lbaLow, 0xE0);  // the status read
    const sim::JournalEntry& reply = journal[2];
    // The reply is a SMART read log (D5h) of log E1h, with the table's own sector count.
    EXPECT_EQ(reply.ata.feature, 0xD5);
    EXPECT_EQ(reply.ata.lbaLow, 0xE1);
    EXPECT_EQ(reply.ata.count, c.sectors);
    EXPECT_EQ(reply.request.dxferLen, c.sectors * 512);
}

// Row positions follow from the header lines. PETable rows start at index 8, one per SE 0-31,
// giving 8+32=40 lines; SERootTags rows start at 7, giving 39. MappingTable rows start at 6, with
// row index = first column*8 + second*2 + third, so row 191 is 23,3,1 and 256 rows give 262 lines.
INSTANTIATE_TEST_SUITE_P(
    Targets, BlockInformationTable,
    testing::Values(
        TableCase{"PETable", "PETable", "5", 0, 1, 40,
                  {{0, "R-Block PE Table"},
                   {1, "R-Block Number      : 5"},
                   {2, "Remapped Tag [1]    : No remapped blocks. [The physical blocks used in the R-Block are the same "
                       "as the R-Block number]"},
                   {3, "R-Block Type [3]    : User hot band"},
                   {8, "       SE  0            1000"},
                   {8 + 23, "       SE 23            1851"},
                   {8 + 24, "       SE 24              [SE is not used]"}}},
        TableCase{"MappingTable", "MappingTable", "300", 1, 2, 262,
                  {{0, "R-Block Mapping Table"},
                   {1, "R-Block Number  : 300"},
                   {6, "         0         0       0     512    "},
                   {6 + 28, "         3         2       0    [Unused SE or Lane]"},
                   {6 + 191, "        23         3       1     703    "},
                   {6 + 192, "        24         0       0    [Unused SE or Lane]"}}},
        TableCase{"SERootTags", "SERootTags", "65535", 2, 1, 39,
                  {{0, "Root Block Definition Tags"},
                   {1, "R-Block Number      : 65535"},
                   {2, "R-Block Type [1]    : Root"},
                   {7, "       0             7"},
                   {8, "       1             [Not a root block]"},
                   {7 + 3, "       3           307"},
                   {7 + 24, "      24             [Unused or non-existant Schedulable Entity]"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockInformationOnDrive, ConfiguredTable)
{
    sim::RBlockTablesSpec tables;
    // Tag 2 selects the remapped text. Use type 14 has no name, so it prints as unknown with its
    // number.
    tables.remappedTag = 2;
    tables.peUseType = 14;
    // All-ones counts print as [SE is not used], while 4294967294, one less, prints as a number.
    tables.cycleCounts.fill(0xFFFFFFFF);
    tables.cycleCounts[31] = 4294967294u;
    drive->setRBlockTables(tables);
    ASSERT_EQ(Run(ForTable("PETable", "1", output)), 0u);
    const Strings lines = Lines(ReadText(output));
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[2], "Remapped Tag [2]    : Blocks have been remapped: Please refer to the r-block mapping table");
    EXPECT_EQ(lines[3], "R-Block Type [14]   : Unknown R-Block Use Type: 14");
    EXPECT_EQ(lines[8], "       SE  0              [SE is not used]");
    EXPECT_EQ(lines[39], "       SE 31      4294967294");
}

// The lines go to standard output only under debug bit 20h; otherwise nothing
// is printed at all.
TEST_F(BlockInformationOnDrive, EchoesTheLinesOnlyWhenDebugging)
{
    {
        StdoutCapture out;
        ASSERT_EQ(Run(ForTable("SERootTags", "2", output)), 0u);
        EXPECT_EQ(out.finish(), "");
    }
    // DebugFlags holds DEBUG_COMMAND_TRACE from here on. This run uses R-Block 3 so the file check
    // can only match this run's text.
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    ASSERT_EQ(Run(ForTable("SERootTags", "3", output)), 0u);
    const std::string text = ReadText(output);
    ASSERT_THAT(text, HasSubstr("R-Block Number      : 3\n"));
    // HasSubstr needs the whole file text as one piece of stdout, so the echo has the same lines
    // in the same order.
    EXPECT_THAT(out.finish(), HasSubstr(text));
}

// fault is injected on one SMART log access; replyReads is how many data reads of log E1h still
// happen.
struct FailedStep {
    const char* name;
    sim::Fault fault;
    uint32_t result;
    const char* line;  // printed under debug bit 20h
    size_t replyReads;
};

void PrintTo(const FailedStep& c, std::ostream* os)
{
    *os << c.name;
}

class BlockInformationFailedStep : public BlockInformationOnDrive, public testing::WithParamInterface<FailedStep> {};

// A failed step returns its code and leaves an existing file as it was.
TEST_P(BlockInformationFailedStep, ReturnsItsCodeAndKeepsTheFile)
{
    const FailedStep& c = GetParam();
    WriteText(output, "old text\n");
    drive->injectFault(c.fault);
    ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
    StdoutCapture out;
    EXPECT_EQ(Run(ForTable("MappingTable", "9", output)), c.result);
    EXPECT_THAT(out.finish(), HasSubstr(c.line));
    // The old text survives, so no failed step truncates or rewrites the file.
    EXPECT_EQ(ReadText(output), "old text\n");
    EXPECT_EQ(folder.entries(), Strings{"out.txt"});
    EXPECT_EQ(Reads(0xE1), c.replyReads);
}

// Send fails on the write (D6h) of log E0h and StatusRead on the read of E0h, so neither reaches
// the data read. Response aborts the E1h read itself, which still counts as one read, and returns
// the check-condition code instead of an errno.
INSTANTIATE_TEST_SUITE_P(
    Steps, BlockInformationFailedStep,
    testing::Values(
        FailedStep{"Send", OnSmartLog(0xD6, 0xE0, ErrnoFault(EIO)), EIO,
                   "\nGetBlockInformation Send Failed: Device IOCTL could not be properly executed.  OS reported: "
                   "'Input/output error' (5)\n",
                   0},
        FailedStep{"StatusRead", OnSmartLog(0xD5, 0xE0, ErrnoFault(EIO)), EIO, "\nGetBlockInformation Status Failed: ", 0},
        FailedStep{"Response", OnSmartLog(0xD5, 0xE1, AbortFault()), QZ_SG_DEVICE_CHECK_CONDITION_ERROR,
                   "\nGetBlockInformation Response Failed: Device IOCTL could not be properly executed.", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A wait that runs out with status 0 is a timeout, not success; the drive's
// own exit status is passed on. No reply is read after a failed wait.
TEST_F(BlockInformationOnDrive, FailedStatusWait)
{
    WriteText(output, "old text\n");
    sim::StatusOverride neverEchoed;
    neverEchoed.reads = 5;  // every read of one wait
    // The status keeps naming action C000h rather than the C03B just sent, so none of the five
    // reads matches and the wait returns QZ_SATA_TIMEOUT_ERROR.
    neverEchoed.action = 0xC000;
    drive->overrideStatus(neverEchoed);
    EXPECT_EQ(Run(ForTable("PETable", "1", output)), QZ_SATA_TIMEOUT_ERROR);
    EXPECT_EQ(Reads(0xE0), 5u);
    EXPECT_EQ(Reads(0xE1), 0u);

    drive->clearJournal();
    // The vendor action now finishes with exit status C00Bh, which Run returns unchanged, with no
    // data read after it.
    drive->setVendorAction(0xC03B, 0, {[](const sim::Sector&) { return sim::SctResult{0xC00B, {}}; }});
    EXPECT_EQ(Run(ForTable("PETable", "1", output)), 0xC00Bu);
    EXPECT_EQ(Reads(0xE1), 0u);
    EXPECT_EQ(ReadText(output), "old text\n");
}

// The drive moves fewer bytes than the table: an error, never data (the rest
// of the buffer still holds the command).
TEST_F(BlockInformationOnDrive, ShortReplyIsAnError)
{
    // Reply sizes fall just short of the full transfer: 1000 of the mapping table's 1024 bytes,
    // 300 of the PE table's 512.
    struct Case { const char* target; size_t bytes; const char* line; };
    for (const Case& c : {Case{"MappingTable", 1000,
                               "\nGetBlockInformation Unexpected Error: Not enough bytes to create a "
                               "RBlockMappingTableReceived:1000. Required:400\n"},
                          Case{"PETable", 300,
                               "\nGetBlockInformation Unexpected Error: Not enough bytes to create a "
                               "RBlockPETableReceived:300. Required:200\n"}}) {
        WriteText(output, "old text\n");
        sim::RBlockTablesSpec tables;
        tables.replyBytes = c.bytes;
        drive->setRBlockTables(tables);
        ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
        StdoutCapture out;
        EXPECT_EQ(Run(ForTable(c.target, "4", output)), QZ_COMMAND_FAILURE) << c.target;
        EXPECT_THAT(out.finish(), HasSubstr(c.line));
        EXPECT_EQ(ReadText(output), "old text\n");
        EXPECT_EQ(folder.entries(), Strings{"out.txt"});
    }
}

// An output path that cannot take the text: the generic failure after the
// exchange, with no partial file left and nothing written through a link.
TEST_F(BlockInformationOnDrive, UnwritableOutputPath)
{
    fs::create_directory(folder / "adir");
    // Under POSIX, a blocking open of a FIFO for writing waits until a reader appears, so this
    // case also expects the output to be refused without hanging.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    WriteText(folder / "real.txt", "keep\n");
    fs::create_symlink(folder / "real.txt", folder / "link");
    const Strings before = folder.entries();
    // Each path fails to open as a regular file: a missing folder, a directory, a FIFO, a symlink
    // to a file, and a path that uses a file as a folder.
    for (const std::string& path : {folder / "missing/out.txt", folder / "adir", folder / "fifo", folder / "link",
                                    folder / "real.txt/out"}) {
        drive->clearJournal();
        ScopedValue<uint32_t> debug(DebugFlags, DEBUG_COMMAND_TRACE);
        StdoutCapture out;
        EXPECT_EQ(Run(ForTable("PETable", "1", path)), QZ_COMMAND_FAILURE) << path;
        EXPECT_THAT(out.finish(), HasSubstr("\nGetBlockInformation Unexpected Error: Could not open file: " + path +
                                            "\n"));
        // The journal is cleared per path, so each path shows exactly one E1h read.
        EXPECT_EQ(Reads(0xE1), 1u) << path;
        EXPECT_EQ(folder.entries(), before) << path;
    }
    EXPECT_EQ(ReadText(folder / "real.txt"), "keep\n");
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_TRUE(fs::is_empty(folder / "adir"));
}

// No request ever names another R-Block than the one asked for.
TEST_F(BlockInformationOnDrive, RefusedBeforeAnythingIsSent)
{
    // Every text here fails the strict check but is accepted by the lenient reading: -1 gives
    // 4294967295, 12x gives 12, 4294967296 saturates. Each is refused with the invalid-parameter
    // code and nothing is sent.
    for (const char* rblock : {"70000", "65536", "-1", "12x", "4294967296", " 5", "+5"}) {
        EXPECT_EQ(Run(ForTable("MappingTable", rblock, output)), QZ_SATA_INVALID_PARM_SPECIFIED_ERROR) << rblock;
    }
    // A missing or unknown target leaves the target empty, so Run throws from building the request
    // instead of returning a code.
    EXPECT_EQ(ThrownText([&] { Run(Parsed({"-RBlock=1", "-OutputFile=" + output})); }), "Unknown target: \"\"");
    EXPECT_EQ(ThrownText([&] { Run(ForTable("bad", "1", output)); }), "Unknown target: \"\"");
    EXPECT_EQ(ThrownText([&] { Run(ForTable("PETable", "abc", output)); }), "Invalid RBlock: \"abc\"");
    EXPECT_EQ(ThrownText([&] { Run(ForTable("PETable", "", output)); }), "Invalid RBlock: \"\"");
    // The journal stays empty through all eleven refusals, and no output file is created.
    EXPECT_TRUE(drive->journal().empty());
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
