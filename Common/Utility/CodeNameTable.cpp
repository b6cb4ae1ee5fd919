/*
 * Builds the table by sorting the given rows when the layout asks for it and then appending the
 * fallback, so rows_ is never empty and the fallback is always last.
 */
#include "Common/Utility/CodeNameTable.h"

#include <algorithm>
#include <utility>

CodeNameTable::CodeNameTable(Layout layout, std::vector<CodeName> rows, CodeName fallback)
    : layout_(layout), rows_(std::move(rows))
{
    // stable_sort keeps rows with equal codes in their given order, and lower_bound then finds the
    // first of them.
    if (layout_ == Layout::SortedByCode)
        std::stable_sort(rows_.begin(), rows_.end(),
                         [](const CodeName& a, const CodeName& b) { return a.code < b.code; });
    rows_.push_back(std::move(fallback));
}

const CodeName& CodeNameTable::atIndex(uint32_t code) const
{
    // Because rows_ always holds the fallback, size - 1 never underflows.
    return rows_[std::min<size_t>(code, rows_.size() - 1)];
}

const CodeName* CodeNameTable::find(uint32_t code) const
{
    // The regular rows are [begin, end - 1); the fallback sits at end - 1.
    auto end = rows_.end() - 1;
    auto it = std::lower_bound(rows_.begin(), end, code,
                               [](const CodeName& row, uint32_t key) { return row.code < key; });
    return it != end && it->code == code ? &*it : nullptr;
}

const CodeName& CodeNameTable::lookup(uint32_t code) const
{
    const CodeName* row = find(code);
    return row ? *row : fallback();
}
