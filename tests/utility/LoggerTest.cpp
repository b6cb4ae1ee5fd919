/*
 * Tests Logger and DebugLog. Logger sends each message to a file, the console or both, chosen by
 * its toFile and toConsole fields. Init sets the console switch and the file name, and turns the
 * file on only when a name is given. Log adds a local-time stamp and a newline, PrintLine adds
 * only a newline, Print adds neither, and Write copies exactly the given bytes. Every test runs at
 * LOG_TIME on the virtual clock, in UTC, inside an empty temporary working directory, so stamps
 * are predictable and relative names land there.
 */
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Utility/Logger.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Sat 12/12/2026 01:41:28 in UTC.
constexpr time_t LOG_TIME = 1797039688;
const std::string STAMP = "[Sat 12/12/2026 01:41:28] - ";

// A time zone for the life of the object.
class ScopedTimeZone {
public:
    // Saves TZ, or notes that it was unset, before replacing it. tzset makes the C library reread
    // TZ, so local-time conversion uses the new zone.
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = getenv("TZ");
        hadZone_ = old != nullptr;
        if (old)
            saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Puts back the earlier TZ, or removes it if there was none, and rereads it so later tests see
    // the original zone.
    ~ScopedTimeZone()
    {
        if (hadZone_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string saved_;
};

// Runs in an empty temporary working directory, in UTC, at LOG_TIME.
class LoggerTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "logger.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        previous_ = fs::current_path();
        // With the temporary directory as working directory, relative names such as run.log and
        // Debug_Log.txt land in it. TearDown switches back before deleting it.
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool DirectoryIsEmpty() const { return fs::is_empty(dir_); }

    // Members are built in declaration order, so the clock and the zone exist before the logger
    // and are torn down after it.
    ScopedVirtualClock clock{LOG_TIME};
    ScopedTimeZone zone{"UTC0"};
    std::unique_ptr<Logger> logger = std::make_unique<Logger>();
    std::string dir_;
    fs::path previous_;
};

}  // namespace

TEST_F(LoggerTest, LoggerWithoutFileOrConsoleWritesNothing)
{
    // With no name and console 0, Init still sets ready but leaves the file off.
    logger->Init(nullptr, 0);
    EXPECT_EQ(logger->toFile, 0);
    EXPECT_EQ(logger->ready, 1);
    StdoutCapture out;
    logger->Log("Extracted log file: %s", "a");
    logger->PrintLine("x");
    logger->Print("y");
    logger->Write("z", 1);
    EXPECT_EQ(out.finish(), "");
    EXPECT_TRUE(DirectoryIsEmpty());
}

// Nothing is set up yet: a fresh logger writes nowhere.
TEST_F(LoggerTest, FreshLoggerWritesNowhere)
{
    EXPECT_EQ(logger->toConsole, 0);
    EXPECT_EQ(logger->toFile, 0);
    EXPECT_STREQ(logger->fileName, "");
    StdoutCapture out;
    logger->Log("message");
    EXPECT_EQ(out.finish(), "");
    EXPECT_TRUE(DirectoryIsEmpty());
}

// One line, the same in the file and on the console; a per-cent sign in an
// argument is text like any other.
TEST_F(LoggerTest, LogLineReachesFileAndConsoleAlike)
{
    logger->Init("run.log", 1);
    StdoutCapture out;
    logger->Log("Extracted log file: %s", "/logs/panic%d%s.bin");
    const std::string line = STAMP + "Extracted log file: /logs/panic%d%s.bin\n";
    EXPECT_EQ(out.finish(), line);
    EXPECT_EQ(ReadFile("run.log"), line);

    logger->Log("%u", 2u);
    EXPECT_EQ(ReadFile("run.log"), line + STAMP + "2\n") << "lines are appended";
}

TEST_F(LoggerTest, TimeIsLocalTime)
{
    // In the POSIX form the offset sign is reversed, so "<+03>-3" is three hours east of UTC and
    // 01:41:28 shows as 04:41:28.
    ScopedTimeZone plusThree("<+03>-3");
    logger->Init(nullptr, 1);
    StdoutCapture out;
    logger->Log("m");
    EXPECT_EQ(out.finish(), "[Sat 12/12/2026 04:41:28] - m\n");
}

TEST_F(LoggerTest, PrintLineAndPrintAddNoTime)
{
    logger->Init("run.log", 1);
    StdoutCapture out;
    logger->PrintLine("%s-%d", "a", 1);
    logger->Print("%s-%d", "b", 2);
    EXPECT_EQ(out.finish(), "a-1\nb-2");
    EXPECT_EQ(ReadFile("run.log"), "a-1\nb-2");
}

// Exactly the given length reaches both sinks, whatever the text holds.
TEST_F(LoggerTest, WriteTakesExactlyTheLength)
{
    logger->Init("run.log", 1);
    StdoutCapture out;
    logger->Write("abcdef", 3);
    // The embedded zero is written as a byte and does not end the output.
    logger->Write("x\0y", 3);
    const std::string expected("abcx\0y", 6);
    EXPECT_EQ(out.finish(), expected);
    EXPECT_EQ(ReadFile("run.log"), expected);
}

TEST_F(LoggerTest, SwitchesChooseTheSinks)
{
    logger->Init("run.log", 0);
    StdoutCapture out;
    logger->Print("file only");
    // The switches are plain fields read on each call, so changing them redirects later output
    // without another Init.
    logger->toFile = 0;
    logger->toConsole = 1;
    logger->Print("console only");
    EXPECT_EQ(out.finish(), "console only");
    EXPECT_EQ(ReadFile("run.log"), "file only");
}

TEST_F(LoggerTest, LongMessagesAreCutAtTheirLimits)
{
    logger->Init("run.log", 0);
    const std::string huge(300000, 'x');
    logger->Log("%s", huge.c_str());
    // Log and PrintLine each keep 262142 characters of a long message before their newline, while
    // Print keeps only 2046.
    EXPECT_EQ(ReadFile("run.log"), STAMP + std::string(262142, 'x') + "\n");
    // The file is removed between parts because writes append, so each check sees only one call's
    // output.
    fs::remove("run.log");
    logger->PrintLine("%s", huge.c_str());
    EXPECT_EQ(ReadFile("run.log"), std::string(262142, 'x') + "\n");
    fs::remove("run.log");
    logger->Print("%s", huge.c_str());
    EXPECT_EQ(ReadFile("run.log"), std::string(2046, 'x'));
}

TEST_F(LoggerTest, FileNameIsCutTo1023CharactersAndTerminated)
{
    const std::string name(2000, 'n');
    logger->SetFileName(name.c_str());
    EXPECT_EQ(std::string(logger->fileName), std::string(1023, 'n'));
    // A later Init replaces the stored name and turns the file on.
    logger->Init("short.log", 0);
    EXPECT_STREQ(logger->fileName, "short.log");
    EXPECT_EQ(logger->toFile, 1);
}

TEST_F(LoggerTest, UnwritableFileLosesTheLineButTheConsoleHasIt)
{
    // The folder does not exist and is not created, so only the console receives the line.
    logger->Init("missing-folder/run.log", 1);
    StdoutCapture out;
    logger->Log("kept");
    EXPECT_EQ(out.finish(), STAMP + "kept\n");
    EXPECT_TRUE(DirectoryIsEmpty());
}

TEST_F(LoggerTest, DebugLogModeOneStartsAfreshOtherModesAppend)
{
    StdoutCapture out;
    // The return value is 36: the 28-character stamp, the 7 characters of "first 1" and the
    // newline.
    EXPECT_EQ(DebugLog(1, "first %d", 1), static_cast<int>((STAMP + "first 1\n").size()));
    // Mode 1 truncates Debug_Log.txt, so "first 1" is gone from the file; modes 0 and 7 then
    // append. Each line also reaches the console.
    DebugLog(1, "second");
    EXPECT_EQ(ReadFile("Debug_Log.txt"), STAMP + "second\n");
    DebugLog(0, "third");
    DebugLog(7, "fourth");
    EXPECT_EQ(ReadFile("Debug_Log.txt"), STAMP + "second\n" + STAMP + "third\n" + STAMP + "fourth\n");
    EXPECT_EQ(out.finish(), STAMP + "first 1\n" + STAMP + "second\n" + STAMP + "third\n" + STAMP + "fourth\n");
}

TEST_F(LoggerTest, DebugLogCutsItsMessage)
{
    const std::string huge(20000, 'd');
    StdoutCapture out;
    DebugLog(1, "%s", huge.c_str());
    // DebugLog keeps 10238 characters of the message, followed by the stamp's line ending.
    const std::string line = STAMP + std::string(10238, 'd') + "\n";
    EXPECT_EQ(out.finish(), line);
    EXPECT_EQ(ReadFile("Debug_Log.txt"), line);
}

// The debug log never writes through a symbolic link, so a link planted in
// the working directory cannot redirect it onto another file.
TEST_F(LoggerTest, DebugLogDoesNotFollowASymbolicLink)
{
    {
        // Closing the inner block flushes "precious" to disk before the link is made.
        std::ofstream target("target.txt");
        target << "precious";
    }
    fs::create_symlink("target.txt", "Debug_Log.txt");
    StdoutCapture out;
    // Mode 1 truncates, so following the link would empty target.txt. The check shows it still
    // holds its text.
    DebugLog(1, "line");
    EXPECT_EQ(out.finish(), STAMP + "line\n") << "the line is still printed";
    EXPECT_EQ(ReadFile("target.txt"), "precious");
}
