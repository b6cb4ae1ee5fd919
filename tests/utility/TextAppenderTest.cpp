/*
 * Checks TextAppender, which writes formatted text, repeated characters and plain text one after
 * another into a fixed char buffer. It tracks the length written and the room left, and always
 * keeps the text terminated within the given capacity.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Common/Utility/TextAppender.h"

TEST(TextAppender, AppendsFormattedPiecesInOrder)
{
    char buffer[64];
    // The 'x' fill makes both the zero-fill and any write past the capacity visible.
    memset(buffer, 'x', sizeof buffer);
    TextAppender text(buffer, sizeof buffer);
    text.append("%s=%d", "a", 1);
    text.appendRepeated('~', 3);
    text.appendText(" end");
    EXPECT_STREQ(buffer, "a=1~~~ end");
    EXPECT_EQ(text.length(), 10u);
    // By default the constructor zero-fills the whole buffer, so byte 63 is zero even though the
    // text ends at index 10.
    EXPECT_EQ(buffer[sizeof buffer - 1], '\0') << "zero-filled behind the text";
}

TEST(TextAppender, CutsAtCapacityAndStaysTerminated)
{
    struct Case { size_t capacity; const char* expected; };
    // The capacity includes the terminator. Capacity 1 holds only the terminator and capacity 4
    // holds "abc". At capacity 7, "abc" and "def" fill all six character bytes, so the dashes and
    // "ghi" are dropped.
    for (Case c : {Case{1, ""}, Case{4, "abc"}, Case{6, "abcde"}, Case{7, "abcdef"}}) {
        char buffer[16];
        memset(buffer, 'x', sizeof buffer);
        TextAppender text(buffer, c.capacity);
        text.append("%s", "abc");
        text.append("%s", "def");
        text.appendRepeated('-', 5);
        text.appendText("ghi");
        EXPECT_STREQ(buffer, c.expected) << c.capacity;
        EXPECT_EQ(text.length(), strlen(c.expected));
        EXPECT_EQ(text.room(), 0u);
        // buffer[capacity] is the first byte outside the given region, so it must still hold the
        // 'x' fill.
        EXPECT_EQ(buffer[c.capacity], 'x') << "nothing written past the capacity";
    }
}

TEST(TextAppender, ContinuesExistingTextWithoutZeroFill)
{
    char buffer[8] = "old";
    // The false argument skips the zero-fill. Writing still starts at the buffer's first byte, so
    // "new" replaces "old" rather than following it.
    TextAppender text(buffer, sizeof buffer, false);
    text.append("new");
    EXPECT_STREQ(buffer, "new");
}
