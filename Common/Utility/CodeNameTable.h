#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One named code: a short name for lists and a longer description.
struct CodeName {
    uint32_t code = 0;
    std::string shortName;
    std::string description;
};

// A table of named codes whose last row is the fallback. It is used in one of
// two ways, fixed when it is made:
// - Indexed: the row of code c is row min(c, rowCount() - 1), so every code
//   past the last regular row gets the fallback (the row codes are not read).
// - SortedByCode: the regular rows are ordered by ascending code once, when
//   the table is made; a code is found by halving search, and a code that no
//   regular row carries gets the fallback. The fallback never matches a code.
class CodeNameTable {
public:
    enum class Layout { Indexed, SortedByCode };

    CodeNameTable(Layout layout, std::vector<CodeName> rows, CodeName fallback);

    Layout layout() const { return layout_; }

    // Every row, the fallback last.
    size_t rowCount() const { return rows_.size(); }
    const CodeName& row(size_t index) const { return rows_.at(index); }
    const CodeName& fallback() const { return rows_.back(); }

    // Indexed use: row min(code, rowCount() - 1).
    const CodeName& atIndex(uint32_t code) const;

    // Sorted use: the regular row that carries code, or null.
    const CodeName* find(uint32_t code) const;
    // Sorted use: the regular row that carries code, or the fallback.
    const CodeName& lookup(uint32_t code) const;

private:
    Layout layout_;
    std::vector<CodeName> rows_;
};
