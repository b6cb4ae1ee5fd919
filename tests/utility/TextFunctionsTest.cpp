/*
 * Tests the text helpers from TextFunctions.h. They cover length-bounded search and counting in
 * byte buffers, in-place trimming, splitting into fixed-size slots and into string lists,
 * formatting, upper-casing, character replacement and quote stripping. Byte-buffer inputs go
 * through Exact, so any function bounded by a length sees a heap block with no terminator after
 * it. SplitText output is wrapped in SplitResult, which takes ownership of the returned slot array
 * and turns the first count slots into strings. Most tests run a table of cases and print each
 * case's inputs on failure.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/TextFunctions.h"

namespace {

// A copy of text in a heap block of exactly its bytes, without a terminator,
// so that the sanitizer build catches any read beyond the given length.
std::vector<char> Exact(const std::string& text)
{
    return std::vector<char>(text.begin(), text.end());
}

TEST(FindTextInBuffer, FindsFirstHitWithinTheLength)
{
    // length bounds the search, and start is the first index a match may begin at. The result is
    // the index of the first match lying wholly inside length, or -1.
    struct Case { std::string buffer; uint32_t length; const char* text; uint32_t start; int expected; };
    for (const Case& c : {
             // Tracing "o" from 5: index 5 is a blank and index 6 is 'w', so the first 'o' found
             // is at 7. For "world" from 6 the match ends exactly at length 11, which still
             // counts.
             Case{"hello world", 11, "world", 0, 6},
             Case{"hello world", 11, "world", 6, 6},   // ends at the buffer's end, searched from its own position
             Case{"hello world", 11, "world", 7, -1},
             Case{"hello world", 11, "o", 5, 7},
             Case{"abab", 4, "ab", 1, 2},
             Case{"abcdef", 4, "de", 0, -1},           // would need a byte beyond the length
             Case{"abc", 3, "abcd", 0, -1},
             Case{"abc", 3, "", 1, 1},                 // an empty text is found at start
             Case{"abc", 3, "", 3, -1},
             Case{"abc", 3, "x", 0, -1},
             Case{"abc", 3, "a", 9, -1},
         }) {
        std::vector<char> buffer = Exact(c.buffer);
        EXPECT_EQ(FindTextInBuffer(buffer.data(), c.length, c.text, c.start), c.expected)
            << c.buffer << " / " << c.text << " from " << c.start;
    }
    // A null buffer, or a zero length, gives -1 even for an empty text that would otherwise match
    // at start.
    EXPECT_EQ(FindTextInBuffer(nullptr, 5, "a", 0), -1);
    EXPECT_EQ(FindTextInBuffer("abc", 0, "", 0), -1);
}

TEST(FindTextInBuffer, MatchesBinaryBytes)
{
    // Zero bytes inside the buffer do not end the search. "TAG>" is found at index 2, after the
    // embedded zero.
    const char buffer[] = {'<', 0, 'T', 'A', 'G', '>', 0};
    EXPECT_EQ(FindTextInBuffer(buffer, sizeof buffer, "TAG>", 0), 2);
}

TEST(CountOccurrences, CountsOverlappingHits)
{
    struct Case { std::string buffer; const char* text; uint32_t expected; };
    // Matches may overlap: "aa" in "aaaa" starts at 0, 1 and 2, giving 3. An empty text is counted
    // once per byte, so "abc" gives 3.
    for (const Case& c : {Case{"aaaa", "aa", 3}, Case{"abcabc", "abc", 2}, Case{"abc", "x", 0}, Case{"a,b,", ",", 2},
                          Case{"abc", "", 3}}) {
        std::vector<char> buffer = Exact(c.buffer);
        EXPECT_EQ(CountOccurrences(buffer.data(), static_cast<uint32_t>(buffer.size()), c.text), c.expected)
            << c.buffer << " / " << c.text;
    }
    EXPECT_EQ(CountOccurrences(nullptr, 4, "a"), 0u);
}

TEST(TrimText, StripsSeparatorsButKeepsBrackets)
{
    struct Case { const char* text; const char* expected; };
    // Leading and trailing blanks, tabs, line ends, ',', ';', ':', '=', '<' and '>' are stripped,
    // while inner blanks stay. A ']' goes from the front and a '[' from the back. Yet a lone ']'
    // survives and "]]" keeps one, while a lone '[' or ':' is removed entirely.
    for (Case c : {Case{" ,key=value; ", "key=value"}, Case{"[x]", "[x]"}, Case{"]x[", "x"},
                   Case{"\t\r\n<=>value<=>\r\n", "value"}, Case{"a b", "a b"}, Case{"", ""}, Case{":", ""},
                   Case{"::", ""}, Case{"]", "]"}, Case{"]]", "]"}, Case{"[", ""}, Case{"x", "x"}}) {
        char text[64];
        snprintf(text, sizeof text, "%s", c.text);
        // The same pointer comes back and the trimmed text starts at it, so trimming works in
        // place by moving the text to the front.
        EXPECT_EQ(TrimText(text), text);
        EXPECT_STREQ(text, c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(TrimText(nullptr), nullptr);
}

// Owns the slot array SplitText returns, released here with delete[]. pieces() converts only the
// first count slots.
struct SplitResult {
    std::unique_ptr<SplitTextSlot[]> slots;
    uint32_t count = 0;
    std::vector<std::string> pieces() const
    {
        std::vector<std::string> result;
        for (uint32_t i = 0; i < count; ++i)
            result.emplace_back(slots[i]);
        return result;
    }
};

SplitResult Split(const std::vector<char>& buffer, const char* separator, int trim)
{
    // Both outputs are preset to values SplitText must overwrite, so a call that leaves either
    // untouched shows up as a wrong result.
    SplitTextSlot* slots = reinterpret_cast<SplitTextSlot*>(0x1);
    SplitResult result;
    result.count = 99;
    SplitText(buffer.data(), static_cast<uint32_t>(buffer.size()), separator, &slots, &result.count, trim);
    result.slots.reset(slots);
    return result;
}

using Pieces = std::vector<std::string>;

TEST(SplitText, SplitsAtEverySeparatorKeepingEmptyPieces)
{
    struct Case { std::string text; const char* separator; int trim; Pieces expected; };
    for (const Case& c : {
             // Empty pieces are kept, including one after a trailing separator. A two-character
             // separator splits like a single one. With trim set, each piece is trimmed like
             // TrimText does. An empty separator yields the whole text as one piece.
             Case{"a,b,,c,", ",", 0, {"a", "b", "", "c", ""}},
             Case{",a", ",", 0, {"", "a"}},
             Case{"no separator", ",", 0, {"no separator"}},
             Case{"W:1--E--", "--", 0, {"W:1", "E", ""}},
             Case{" a = 1 ;\tb=2\n", ";", 1, {"a = 1", "b=2"}},
             Case{" a = 1 ;\tb=2\n", ";", 0, {" a = 1 ", "\tb=2\n"}},
             Case{"whole, text", "", 0, {"whole, text"}},
             Case{std::string("a,b\0c", 5), ",", 0, {"a", "b"}},  // the last piece ends at the zero byte
         }) {
        SplitResult result = Split(Exact(c.text), c.separator, c.trim);
        EXPECT_EQ(result.pieces(), c.expected) << c.text;
    }
}

TEST(SplitText, CutsLongPiecesToTheirSlot)
{
    // Each slot holds at most 511 characters. The 600 x's and the 512 z's are cut to 511, while
    // the 511 y's fit exactly.
    std::string text = std::string(600, 'x') + "," + std::string(511, 'y') + "," + std::string(512, 'z');
    SplitResult result = Split(Exact(text), ",", 0);
    EXPECT_EQ(result.pieces(), (Pieces{std::string(511, 'x'), std::string(511, 'y'), std::string(511, 'z')}));
}

TEST(SplitText, OverlappingSeparatorsStayInsideTheSlots)
{
    // "aa" occurs twice in "aaa" but splits it only once: the third slot stays empty.
    SplitResult result = Split(Exact("aaa"), "aa", 0);
    EXPECT_EQ(result.pieces(), (Pieces{"", "a", ""}));
}

TEST(SplitText, EmptyOrNullBufferGivesNoSlots)
{
    // A null buffer, and then a zero length, each reset the slot pointer to null and the count to
    // 0 rather than leaving the preset values.
    SplitTextSlot* slots = reinterpret_cast<SplitTextSlot*>(0x1);
    uint32_t count = 99;
    SplitText(nullptr, 10, ",", &slots, &count, 1);
    EXPECT_EQ(slots, nullptr);
    EXPECT_EQ(count, 0u);
    slots = reinterpret_cast<SplitTextSlot*>(0x1);
    count = 99;
    SplitText("a,b", 0, ",", &slots, &count, 1);
    EXPECT_EQ(slots, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(splitString, AppendsEveryPieceIncludingEmptyOnes)
{
    struct Case { std::string text; std::string delimiter; Pieces expected; };
    for (const Case& c : {
             // Unlike SplitText, an empty text still yields one empty piece. "----" between "E"
             // and "S" gives one empty piece, because the two "--" separators are adjacent.
             Case{"a::b:", ":", {"a", "", "b", ""}},
             Case{":a", ":", {"", "a"}},
             Case{"", ":", {""}},
             Case{"0:0:1:0", ":", {"0", "0", "1", "0"}},
             Case{"W:1--E----S", "--", {"W:1", "E", "", "S"}},
             Case{"a:b", "", {"a:b"}},
         }) {
        Pieces pieces;
        splitString(c.text, c.delimiter, pieces);
        EXPECT_EQ(pieces, c.expected) << c.text << " at " << c.delimiter;
    }
    // splitString appends to the list it is given and never clears it first.
    Pieces pieces{"kept"};
    splitString("x-y", "-", pieces);
    EXPECT_EQ(pieces, (Pieces{"kept", "x", "y"})) << "the list is appended to";
}

TEST(TextFunctions, StringOrDefault)
{
    // A non-empty text comes back as the very same pointer. Only an empty or null text gives the
    // fallback.
    const char* text = "value";
    EXPECT_EQ(StringOrDefault(text, "fallback"), text);
    EXPECT_STREQ(StringOrDefault("", "fallback"), "fallback");
    EXPECT_STREQ(StringOrDefault(nullptr, "fallback"), "fallback");
}

TEST(TextFunctions, ToUpperCaseKeepsNonAsciiBytes)
{
    // The return value is the text's length: ten ASCII characters plus the two high bytes make 12.
    // Only a..z change, and bytes above 0x7F are left alone.
    char text[] = "abc-Xyz_1 \xe9\xff";
    EXPECT_EQ(ToUpperCase(text), 12u);
    EXPECT_STREQ(text, "ABC-XYZ_1 \xe9\xff");
    EXPECT_EQ(ToUpperCase(nullptr), 0u);
}

// Nothing is cut: texts around and far beyond 128 characters keep every
// character, and the arguments after a long one still arrive.
TEST(FormattedText, FormatsTextOfAnyLength)
{
    for (size_t length : {0, 1, 127, 128, 129, 4000}) {
        const std::string text(length, 'y');
        EXPECT_EQ(FormattedText("%s", text.c_str()), text) << length;
    }
    EXPECT_EQ(FormattedText("%3u Flash IDs", 8u), "  8 Flash IDs");
    const std::string longText(300, 'x');
    // Traced length: "[" plus 300 x's plus "]" is 302. Then a blank, "   42" (5), "|", "ab  " (4),
    // "|" and "200" (512 in hex) add 15, giving 317.
    const std::string line = FormattedText("[%s] %5d|%-4s|%zx", longText.c_str(), 42, "ab", size_t{512});
    EXPECT_EQ(line, "[" + longText + "]    42|ab  |200");
    EXPECT_EQ(line.size(), 317u);
}

TEST(TextFunctions, ReplaceCharsWithUnderscore)
{
    struct Case { const char* target; const char* set; uint32_t result; const char* expectedTarget; const char* expectedSet; };
    // Every character of the set found in the target becomes '_', and the count of replaced
    // characters is returned. The set itself is rewritten: a '_' in it turns into a blank. That is
    // why "a b_c" with set "_" replaces only the blank and returns 1, so the set must be writable.
    for (Case c : {Case{"a b-c.d", "-.", 2, "a b_c_d", "-."},
                   Case{"a b_c", "_", 1, "a_b_c", " "},       // '_' in the set replaces blanks
                   Case{"x/y z", "_/", 2, "x_y_z", " /"},
                   Case{"a-b", "", 0, "a-b", ""}}) {
        char target[32];
        char set[8];
        snprintf(target, sizeof target, "%s", c.target);
        snprintf(set, sizeof set, "%s", c.set);
        EXPECT_EQ(ReplaceCharsWithUnderscore(target, set), c.result) << c.target << " / " << c.set;
        EXPECT_STREQ(target, c.expectedTarget);
        EXPECT_STREQ(set, c.expectedSet);
    }
}

TEST(TextFunctions, StripQuotesRemovesOuterRunsOnly)
{
    struct Case { std::string text; std::string expected; };
    // Whole runs of '"' are removed from both ends independently, so a text of only quotes becomes
    // empty. Anything before an outer quote, even a blank, keeps that quote in place.
    for (const Case& c : {Case{"\"a b\"", "a b"},
                          Case{"\"\"\"x\"", "x"},
                          Case{"\"a\"b\"", "a\"b"},  // inner quotes stay
                          Case{"a\"", "a"},
                          Case{"\"a", "a"},
                          Case{"\"\"", ""},
                          Case{"\"\"\"", ""},
                          Case{"", ""},
                          Case{" \"a\" ", " \"a\" "}}) {  // blanks are not quotes
        std::string text = c.text;
        Tarvomeld::Utility::stripQuotes(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(TextFunctions, Constants)
{
    // Both helpers are checked only for the fixed values they return.
    EXPECT_EQ(ConstantFive(), 5);
    EXPECT_EQ(ConstantOne(), 1);
}

} // namespace
