/*
 * Tests CodeNameTable, which maps numeric codes to a short name and a description, with a fallback
 * row for codes it does not hold. In the Indexed layout, atIndex treats the code as a row index
 * and sends any index past the regular rows to the fallback. In the SortedByCode layout, the rows
 * are sorted by code whatever their given order. lookup then returns the fallback for an absent
 * code, and find returns null instead. The fallback is kept as the last row and counted by
 * rowCount.
 */
#include <gtest/gtest.h>

#include "Common/Utility/CodeNameTable.h"

namespace {

CodeNameTable Indexed()
{
    return CodeNameTable(CodeNameTable::Layout::Indexed,
                         {{0, "zero", "Zero"}, {1, "one", "One"}, {2, "two", "Two"}},
                         {0, "unknown", "Unknown"});
}

// Given out of order, with a gap at 4 and no row 0.
CodeNameTable Sorted()
{
    return CodeNameTable(CodeNameTable::Layout::SortedByCode,
                         {{9, "nine", "Nine"}, {3, "three", "Three"}, {5, "five", "Five"}, {1, "one", "One"}},
                         {0, "unknown", "Unknown"});
}

} // namespace

TEST(CodeNameTable, IndexedRowsClampToTheFallback)
{
    CodeNameTable table = Indexed();
    // Three regular rows plus the fallback give 4.
    ASSERT_EQ(table.rowCount(), 4u);
    struct Case { uint32_t code; const char* shortName; };
    // Index 3 is the fallback row itself, and 4 and 0xFFFFFFFF lie beyond it; all three give
    // "unknown".
    for (Case c : {Case{0, "zero"}, Case{2, "two"}, Case{3, "unknown"}, Case{4, "unknown"},
                   Case{0xFFFFFFFFu, "unknown"}})
        EXPECT_EQ(table.atIndex(c.code).shortName, c.shortName) << c.code;
}

TEST(CodeNameTable, SortedLookupFindsRowsGivenInAnyOrder)
{
    CodeNameTable table = Sorted();
    struct Case { uint32_t code; const char* shortName; bool found; };
    for (Case c : {Case{1, "one", true}, Case{3, "three", true}, Case{5, "five", true}, Case{9, "nine", true},
                   Case{0, "unknown", false}, Case{4, "unknown", false}, Case{10, "unknown", false},
                   Case{0xFFFFFFFFu, "unknown", false}}) {
        // Codes 0, 4 and 10 fall below, in the gap of and above the given codes. lookup gives the
        // fallback for them, and find gives null.
        EXPECT_EQ(table.lookup(c.code).shortName, c.shortName) << c.code;
        EXPECT_EQ(table.find(c.code) != nullptr, c.found) << c.code;
    }
    // The rows are kept in code order, the fallback last.
    EXPECT_EQ(table.row(0).code, 1u);
    EXPECT_EQ(table.row(3).code, 9u);
    EXPECT_EQ(table.row(4).shortName, "unknown");
}

TEST(CodeNameTable, TableWithoutRegularRowsNamesEveryCodeByItsFallback)
{
    // With no regular rows the fallback is row 0, so atIndex(0) in the indexed table returns it.
    CodeNameTable sorted(CodeNameTable::Layout::SortedByCode, {}, {0, "Unknown", "Nothing here"});
    EXPECT_EQ(sorted.find(0), nullptr) << "the fallback never matches, not even its own code";
    EXPECT_EQ(sorted.lookup(7).description, "Nothing here");
    CodeNameTable indexed(CodeNameTable::Layout::Indexed, {}, {0, "Unknown", "Nothing here"});
    EXPECT_EQ(indexed.atIndex(0).shortName, "Unknown");
}
