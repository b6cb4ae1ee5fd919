/*
 * Tests the file helpers. ReadFileToBuffer reads a whole regular file into a new zero-padded
 * buffer, and when a path cannot be used it retries once a second for a minute. ReadFileToVector
 * throws instead of retrying. WriteBufferToFile truncates, overwrites in place or appends
 * depending on its mode, and refuses links and non-regular files. Each test works in a fresh
 * temporary directory that SetUp makes and TearDown deletes. ScopedVirtualClock records each
 * requested sleep instead of pausing, so retries cost no real time. StdoutCapture collects the
 * printed notices, and write results are 0 for success and 1 for failure.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/FileAccess.h"
#include "Common/Utility/SystemClock.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Builds the exact notice printed before each retry. waited is the number of seconds already
// waited, so the first notice shows 0.000000.
std::string Notice(const std::string& path, int waited)
{
    return "Could not open the file <" + path + ">....Retrying in 1 second...(Wait:" + std::to_string(waited)
           + ".000000)\n";
}

// Joins count notices with waits 0 to count - 1; for example, count 3 gives waits 0, 1 and 2 in
// that order.
std::string Notices(const std::string& path, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += Notice(path, i);
    return text;
}

class FileAccessTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place and creates the directory, so pattern
        // then holds its real name.
        std::string pattern = testing::TempDir() + "fileaccess.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // remove_all deletes the directory together with everything the test made in it.
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    static void writeFile(const std::string& path, const std::string& content)
    {
        std::ofstream out(path, std::ios::binary);
        out << content;
    }
    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Masking keeps the permission and special bits and drops the file type. A result of 0 means
    // stat failed, for example on a missing path.
    static mode_t permissions(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    std::string dir_;
};

// A sentinel that is never dereferenced. A test that still finds it in buffer after a call knows
// the function left the output pointer alone.
char* const kUntouched = reinterpret_cast<char*>(0x1);

// ---------------------------------------------------------------- reading

TEST_F(FileAccessTest, ReadFileToBufferReadsWholeFileFollowedBy4096ZeroBytes)
{
    // The explicit length of 17 keeps the embedded zero byte, which a plain literal would stop at.
    // The zero, 0x01 and 0xff bytes sit in the middle of the text.
    const std::string content("line one\n\0\x01\xff tail", 17);
    writeFile(path("data.bin"), content);
    // The expectations are the same for binary 1 and 0, so neither mode may alter any byte.
    for (int binary : {1, 0}) {
        char* buffer = kUntouched;
        uint32_t count = 99;
        StdoutCapture out;
        char* result = ReadFileToBuffer(path("data.bin").c_str(), &buffer, &count, binary);
        EXPECT_EQ(out.finish(), "") << "no notice when the file opens at once";
        ASSERT_NE(result, nullptr);
        // The caller owns the returned buffer, and unique_ptr<char[]> frees it with delete[].
        std::unique_ptr<char[]> owned(result);
        EXPECT_EQ(buffer, result);
        ASSERT_EQ(count, content.size());
        EXPECT_EQ(std::string(result, count), content);
        // The 4096 bytes after the content must all be zero, so the buffer is at least count +
        // 4096 long and always terminated.
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_EQ(result[count + i], '\0') << "zero tail byte " << i;
    }
}

TEST_F(FileAccessTest, ReadFileToBufferGivesNullForEmptyFileAndNullPath)
{
    writeFile(path("empty"), "");
    char* buffer = kUntouched;
    uint32_t count = 99;
    StdoutCapture out;
    // An empty regular file counts as failure. The result is null, count is 0, and buffer is set
    // to null rather than left pointing at freed memory.
    EXPECT_EQ(ReadFileToBuffer(path("empty").c_str(), &buffer, &count, 1), nullptr);
    EXPECT_EQ(buffer, nullptr) << "the freed buffer is not handed out";
    EXPECT_EQ(count, 0u);

    buffer = kUntouched;
    count = 99;
    // A null path fails before anything else happens: only count is zeroed, buffer keeps the
    // sentinel and nothing is printed.
    EXPECT_EQ(ReadFileToBuffer(nullptr, &buffer, &count, 1), nullptr);
    EXPECT_EQ(buffer, kUntouched);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(out.finish(), "");
}

TEST_F(FileAccessTest, ReadFileToBufferRetriesUnopenablePathsForOneMinute)
{
    // The FIFO has no writer, so opening it for reading must not wait for one.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_directory(path("folder"));
    // A missing file, and paths that open but are no regular file: a directory,
    // a FIFO without a writer (must not block) and a device.
    for (const std::string& target : {path("missing"), path("folder"), path("fifo"), std::string("/dev/null")}) {
        ScopedVirtualClock clock;
        char* buffer = kUntouched;
        uint32_t count = 99;
        StdoutCapture out;
        EXPECT_EQ(ReadFileToBuffer(target.c_str(), &buffer, &count, 1), nullptr) << target;
        // Sixty-one notices with waits 0 through 60 and sixty-one recorded one-second sleeps. The
        // whole minute passes only on the virtual clock.
        EXPECT_EQ(out.finish(), Notices(target, 61)) << target;
        EXPECT_EQ(clock.sleeps, std::vector<unsigned int>(61, 1u)) << "62 attempts, one second apart";
        EXPECT_EQ(buffer, kUntouched);
        EXPECT_EQ(count, 0u);
    }
}

// A virtual clock that creates the file once the given number of seconds passed.
class FileCreatingClock : public ScopedVirtualClock {
public:
    // due_ is an absolute virtual time: now() at construction plus after seconds.
    FileCreatingClock(std::string path, time_t after) : path_(std::move(path)), due_(now() + after) {}
    // The base call records the sleep and advances virtual time. The file is then made once the
    // due time is reached, and created_ stops later sleeps from rewriting it.
    unsigned int sleepSeconds(unsigned int seconds) override
    {
        unsigned int result = ScopedVirtualClock::sleepSeconds(seconds);
        if (now() >= due_ && !created_) {
            std::ofstream(path_, std::ios::binary) << "late";
            created_ = true;
        }
        return result;
    }

private:
    std::string path_;
    time_t due_;
    bool created_ = false;
};

TEST_F(FileAccessTest, ReadFileToBufferReadsFileThatAppearsWhileRetrying)
{
    // With the file due after 5 virtual seconds, the fifth sleep creates it. The sixth attempt
    // then opens it after five notices.
    FileCreatingClock clock(path("late.txt"), 5);
    char* buffer = nullptr;
    uint32_t count = 0;
    StdoutCapture out;
    std::unique_ptr<char[]> result(ReadFileToBuffer(path("late.txt").c_str(), &buffer, &count, 0));
    EXPECT_EQ(out.finish(), Notices(path("late.txt"), 5)) << "waits 0, 1, 2, 3, 4";
    ASSERT_NE(result, nullptr);
    // The four bytes of "late" are read, and the zero tail terminates them for STREQ.
    EXPECT_EQ(count, 4u);
    EXPECT_STREQ(result.get(), "late");
}

TEST_F(FileAccessTest, ReadFileToBufferRefusesFileTooLargeForItsCount)
{
    const std::string big = path("big.img");
    {
        // Truncating to 1 << 32 makes a sparse 4 GiB file without writing any data.
        int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t{1} << 32), 0) << "sparse file of 4 GiB";
        close(fd);
    }
    char* buffer = kUntouched;
    uint32_t count = 99;
    StdoutCapture out;
    // A size of 2^32 exceeds the largest uint32_t count, 2^32 - 1. The call fails without retrying
    // or printing, count is zeroed and the sentinel stays.
    EXPECT_EQ(ReadFileToBuffer(big.c_str(), &buffer, &count, 1), nullptr);
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(buffer, kUntouched);
    EXPECT_EQ(count, 0u);
}

TEST_F(FileAccessTest, ReadFileToBufferKeepsLastByteZeroWhenFileIsLongerThanItsSize)
{
    // procfs files report size 0 but yield text: like a file that grew after
    // its size was taken. At most size + 4095 bytes are read.
    const char* grown = "/proc/self/smaps";
    // The file is read here first to learn whether it has enough text; fewer than 4096 bytes could
    // not show the cut.
    std::ifstream probe(grown);
    std::string actual((std::istreambuf_iterator<char>(probe)), std::istreambuf_iterator<char>());
    if (actual.size() < 4096)
        GTEST_SKIP() << grown << " is too short here";
    char* buffer = nullptr;
    uint32_t count = 0;
    std::unique_ptr<char[]> result(ReadFileToBuffer(grown, &buffer, &count, 0));
    ASSERT_NE(result, nullptr);
    // A reported size of 0 gives a 4096-byte buffer. The read stops at 4095, so result[4095] is
    // the terminator.
    EXPECT_EQ(count, 4095u);
    EXPECT_EQ(result[count], '\0');
}

TEST_F(FileAccessTest, ReadFileToVectorReadsRegularFiles)
{
    const std::string content("\x00\x01 bytes \xfe\xff", 12);
    writeFile(path("image.vic"), content);
    // Bytes 0x00 and 0xff come back unchanged. An empty file gives an empty vector, not an error,
    // unlike ReadFileToBuffer.
    EXPECT_EQ(ReadFileToVector(path("image.vic")), std::vector<uint8_t>(content.begin(), content.end()));
    writeFile(path("empty"), "");
    EXPECT_TRUE(ReadFileToVector(path("empty")).empty());
}

TEST_F(FileAccessTest, ReadFileToVectorThrowsForPathsThatAreNoReadableFile)
{
    fs::create_directory(path("folder"));
    for (const std::string& target : {path("missing"), path("folder")}) {
        try {
            // Reaching the next line means nothing was thrown. The catch also checks the exact
            // message, which names the path.
            ReadFileToVector(target);
            ADD_FAILURE() << "no exception for " << target;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Could not open file: " + target);
        }
    }
}

TEST_F(FileAccessTest, FileExistsAndIsDirectoryFollowStat)
{
    writeFile(path("file"), "x");
    fs::create_directory(path("folder"));
    // The link to a directory counts as an existing directory and the dangling link as nothing, so
    // both checks resolve links the way stat does.
    fs::create_symlink(path("folder"), path("link-to-folder"));
    fs::create_symlink(path("nowhere"), path("dangling"));
    struct Case { std::string name; bool exists; bool directory; };
    for (const Case& c : {Case{"file", true, false}, Case{"folder", true, true}, Case{"link-to-folder", true, true},
                          Case{"dangling", false, false}, Case{"missing", false, false}}) {
        EXPECT_EQ(FileExists(path(c.name).c_str()), c.exists) << c.name;
        EXPECT_EQ(IsDirectory(path(c.name).c_str()), c.directory) << c.name;
    }
    EXPECT_TRUE(IsDirectory("/dev"));
    // IsDirectory is true only for the directory type, so the character device /dev/null is
    // rejected.
    EXPECT_FALSE(IsDirectory("/dev/null")) << "a device is no directory";
}

// ---------------------------------------------------------------- writing

TEST_F(FileAccessTest, WriteMode1CreatesOwnerOnlyFileOrTruncatesExistingOne)
{
    const std::string log = path("log.txt");
    // Mode 1 creates a missing file with 0600. SEEK_END at offset 0 of an empty or truncated file
    // is its start.
    EXPECT_EQ(WriteBufferToFile(log.c_str(), "first", 5, 0, SEEK_END, 1), 0);
    EXPECT_EQ(readFile(log), "first");
    EXPECT_EQ(permissions(log), 0600u);

    // Widening to 0644 lets the next check show whether an existing file keeps its permissions.
    ASSERT_EQ(chmod(log.c_str(), 0644), 0);
    // Truncation comes first, so "new" replaces all of "first" instead of landing after it.
    EXPECT_EQ(WriteBufferToFile(log.c_str(), "new", 3, 0, SEEK_END, 1), 0);
    EXPECT_EQ(readFile(log), "new") << "truncated, then written at the end (the start)";
    EXPECT_EQ(permissions(log), 0644u) << "an existing file keeps its permissions";
}

TEST_F(FileAccessTest, WriteModeMinus1OverwritesInPlaceWithoutTruncating)
{
    // Each case starts from "abcdef" and writes "XY" at the resolved position. Offset 2 from the
    // start is byte 2, and -2 from the end is byte 4. Offset 1 from the current position just
    // after opening is byte 1. Offset 8 from the start lies past the end and leaves two zero bytes
    // as a hole.
    struct Case { long offset; int origin; std::string expected; };
    for (const Case& c : {Case{2, SEEK_SET, "abXYef"}, Case{-2, SEEK_END, "abcdXY"}, Case{1, SEEK_CUR, "aXYdef"},
                          Case{8, SEEK_SET, std::string("abcdef\0\0XY", 10)}}) {
        const std::string target = path("update.bin");
        writeFile(target, "abcdef");
        EXPECT_EQ(WriteBufferToFile(target.c_str(), "XY", 2, c.offset, c.origin, -1), 0);
        EXPECT_EQ(readFile(target), c.expected) << c.offset << " from " << c.origin;
    }
}

TEST_F(FileAccessTest, WriteModeMinus1CreatesMissingFileAndWritesAtOffset)
{
    const std::string target = path("fresh.bin");
    // Mode -1 also creates a missing file with 0600. Offset 3 on an empty file leaves three zero
    // bytes before "XY".
    EXPECT_EQ(WriteBufferToFile(target.c_str(), "XY", 2, 3, SEEK_SET, -1), 0);
    EXPECT_EQ(readFile(target), std::string("\0\0\0XY", 5));
    EXPECT_EQ(permissions(target), 0600u);
}

TEST_F(FileAccessTest, WriteOtherModesAppendWhateverTheOffset)
{
    // Modes 0 and 2 append, so the second write lands after "abc" even though it asks for offset 0
    // from the start.
    for (int mode : {0, 2}) {
        const std::string target = path("append" + std::to_string(mode));
        EXPECT_EQ(WriteBufferToFile(target.c_str(), "abc", 3, 0, SEEK_END, mode), 0);
        EXPECT_EQ(permissions(target), 0600u);
        EXPECT_EQ(WriteBufferToFile(target.c_str(), "XY", 2, 0, SEEK_SET, mode), 0);
        EXPECT_EQ(readFile(target), "abcXY") << mode;
    }
}

TEST_F(FileAccessTest, WriteZeroLengthStillCreatesFile)
{
    // Length 0 with a null buffer succeeds and still leaves an empty file, while a nonzero length
    // with a null buffer returns 1.
    EXPECT_EQ(WriteBufferToFile(path("empty").c_str(), nullptr, 0, 0, SEEK_SET, 1), 0);
    EXPECT_TRUE(fs::exists(path("empty")));
    EXPECT_EQ(WriteBufferToFile(path("nodata").c_str(), nullptr, 4, 0, SEEK_SET, 1), 1);
}

TEST_F(FileAccessTest, WriteDoesNotFollowSymbolicLinkAtFinalComponent)
{
    writeFile(path("secret"), "keep");
    fs::create_symlink(path("secret"), path("link"));
    fs::create_symlink(path("created-through-link"), path("dangling"));
    // Every mode refuses a link to an existing file and a dangling link alike. The target keeps
    // its text and nothing is created through the dangling link.
    for (int mode : {1, -1, 0}) {
        EXPECT_EQ(WriteBufferToFile(path("link").c_str(), "XX", 2, 0, SEEK_SET, mode), 1) << mode;
        EXPECT_EQ(WriteBufferToFile(path("dangling").c_str(), "XX", 2, 0, SEEK_SET, mode), 1) << mode;
    }
    EXPECT_EQ(readFile(path("secret")), "keep");
    EXPECT_FALSE(fs::exists(path("created-through-link")));
}

TEST_F(FileAccessTest, WriteRefusesPathsThatAreNoRegularFile)
{
    fs::create_directory(path("folder"));
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    StdoutCapture out;
    // A directory, a FIFO with no reader, a device and a path with missing parents all fail in
    // every mode. The FIFO case must return rather than wait for a reader.
    for (const std::string& target : {path("folder"), path("fifo"), std::string("/dev/null"), path("no/such/dir/file")})
        for (int mode : {1, -1, 0})
            EXPECT_EQ(WriteBufferToFile(target.c_str(), "XX", 2, 0, SEEK_SET, mode), 1) << target << " mode " << mode;
    EXPECT_EQ(out.finish(), "") << "nothing is printed";
}

TEST_F(FileAccessTest, WriteOwnerOnlyFileReplacesAndRestrictsExistingFiles)
{
    const std::string secret = path("secret.bin");
    writeFile(secret, "old contents that are longer");
    ASSERT_EQ(chmod(secret.c_str(), 0644), 0);
    // Unlike mode 1 of WriteBufferToFile, an existing 0644 file is truncated and also narrowed to
    // 0600.
    EXPECT_EQ(WriteOwnerOnlyFile(secret.c_str(), "key", 3), 0);
    EXPECT_EQ(readFile(secret), "key");
    EXPECT_EQ(permissions(secret), 0600u) << "an existing file is made owner-only too";

    EXPECT_EQ(WriteOwnerOnlyFile(path("new.bin").c_str(), "k", 1), 0);
    EXPECT_EQ(permissions(path("new.bin")), 0600u);

    writeFile(path("target"), "keep");
    ASSERT_EQ(chmod(path("target").c_str(), 0644), 0);
    fs::create_symlink(path("target"), path("link"));
    // Through a link the call returns 1, and the target's content and 0644 mode are untouched.
    EXPECT_EQ(WriteOwnerOnlyFile(path("link").c_str(), "XX", 2), 1);
    EXPECT_EQ(readFile(path("target")), "keep");
    EXPECT_EQ(permissions(path("target")), 0644u) << "nothing is done through a link";
    EXPECT_EQ(WriteOwnerOnlyFile(path("no/such/dir/file").c_str(), "XX", 2), 1);
}

TEST_F(FileAccessTest, WriteReportsFailedSeek)
{
    const std::string target = path("seek.bin");
    writeFile(target, "abcdef");
    // A seek before the start and a seek with origin 42 both make the call return 1, and the file
    // keeps its bytes.
    EXPECT_EQ(WriteBufferToFile(target.c_str(), "XY", 2, -1, SEEK_SET, -1), 1) << "before the start";
    EXPECT_EQ(WriteBufferToFile(target.c_str(), "XY", 2, 0, 42, -1), 1) << "no such origin";
    EXPECT_EQ(readFile(target), "abcdef");
}

TEST_F(FileAccessTest, WriteReportsPartialWrite)
{
    // A file size limit of 10 bytes lets the first write go through in part
    // and fails the rest with EFBIG.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = 10;
    // Going over RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring it lets
    // the write simply fail.
    sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int result = WriteBufferToFile(path("limited").c_str(), "0123456789ABCDEFGHIJ", 20, 0, SEEK_SET, 1);
    // The limit and the signal action are restored before any check runs, so nothing after this
    // line works under the 10-byte cap.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 1);
    // Ten of the twenty bytes reached the file, yet the result is 1, because a short write counts
    // as failure.
    EXPECT_EQ(readFile(path("limited")), "0123456789");
}

// ---------------------------------------------------------------- sleeping

TEST(SleepMilliseconds, SleepsWholeSecondsOnTheClock)
{
    struct Case { uint32_t milliseconds; std::vector<unsigned int> sleeps; };
    // Only whole seconds reach the virtual clock. 999 ms gives no entry, 1500 ms gives one second,
    // 2500 ms gives two, and 0 makes no sleep call at all.
    for (const Case& c : {Case{0, {}}, Case{999, {}}, Case{1000, {1}}, Case{1500, {1}}, Case{2500, {2}}}) {
        ScopedVirtualClock clock;
        EXPECT_EQ(SleepMilliseconds(c.milliseconds), 0u);
        EXPECT_EQ(clock.sleeps, c.sleeps) << c.milliseconds;
    }
}

} // namespace
