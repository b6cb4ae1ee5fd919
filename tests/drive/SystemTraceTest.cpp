/*
 * Checks GetSystemTrace, which copies the trace that FixedSystemTrace supplies into a caller's
 * buffer of a given capacity. A trace that fits is copied whole. A longer one keeps its tail,
 * starting at a line feed. A failing source leaves the destination unchanged.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DriveTestSupport.h"
#include "drive/SystemTrace.h"

namespace {

// What GetSystemTrace leaves in a zeroed buffer of the given capacity.
std::string TraceInto(size_t capacity)
{
    // Sixteen zero bytes past the capacity catch any write beyond it and terminate the string.
    std::vector<char> buffer(capacity + 16, '\0');
    char* result = GetSystemTrace(buffer.data(), capacity);
    EXPECT_EQ(result, buffer.data());
    for (size_t i = capacity; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '\0') << "written past the capacity at " << i;
    return std::string(buffer.data());
}

}  // namespace

TEST(GetSystemTrace, CopiesAShortTraceWhole)
{
    FixedSystemTrace trace("a\nbb\nccc\n");
    EXPECT_EQ(TraceInto(9), "a\nbb\nccc\n");
    EXPECT_EQ(TraceInto(100), "a\nbb\nccc\n");
}

TEST(GetSystemTrace, KeepsTheTailFromALineBoundary)
{
    FixedSystemTrace trace("a\nbb\nccc\n");
    // The copy starts at the first line feed at or after n - capacity.
    struct Case { size_t capacity; const char* expected; };
    // For 9 bytes and capacity 7, 9 - 7 = 2, and the first line feed from index 2 is at 4, giving
    // "\nccc\n".
    for (Case c : {Case{8, "\nbb\nccc\n"}, Case{7, "\nccc\n"}, Case{5, "\nccc\n"}, Case{4, "\n"}, Case{1, "\n"}}) {
        EXPECT_EQ(TraceInto(c.capacity), c.expected) << c.capacity;
    }
}

TEST(GetSystemTrace, WithoutALineFeedOnlyTheLastByteRemains)
{
    FixedSystemTrace trace("abcdefgh");
    EXPECT_EQ(TraceInto(5), "h");
    EXPECT_EQ(TraceInto(0), "") << "nothing fits in no room";
}

TEST(GetSystemTrace, ReadsAtMost81910Bytes)
{
    std::string text(90000, 'x');
    text[81909] = '\n';
    FixedSystemTrace trace(text);
    // Reading only 81910 bytes gives 81910 - 10 = 81900, and the line feed at 81909 starts the
    // tail.
    EXPECT_EQ(TraceInto(10), "\n");
}

TEST(GetSystemTrace, FailingSourceLeavesTheDestination)
{
    FixedSystemTrace trace("", true);
    char buffer[8] = "keep";
    GetSystemTrace(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "keep");
}
