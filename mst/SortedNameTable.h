#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "mst/MSTParameter.h"

namespace Tarvomeld {

// Names the values of a key: rows {key, short name, description} sorted by
// key once, when the table is made, followed by a sentinel row that names
// every key the rows do not hold. A table without rows names every key by its
// sentinel.
template <typename Key>
class SortedNameTable {
public:
    struct Row {
        Key key;
        std::string shortName;
        std::string description;
    };

    SortedNameTable(std::vector<Row> rows, Row sentinel) : rows_(std::move(rows))
    {
        std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
        rows_.push_back(std::move(sentinel));
    }

    // The rows, without the sentinel, which sits at end().
    const Row* begin() const { return rows_.data(); }
    const Row* end() const { return rows_.data() + rows_.size() - 1; }
    const Row& sentinel() const { return rows_.back(); }

    // The row whose key equals key exactly, else the sentinel.
    const Row& find(const Key& key) const
    {
        const Row* it = std::lower_bound(begin(), end(), key, [](const Row& row, const Key& k) { return row.key < k; });
        return it != end() && it->key == key ? *it : sentinel();
    }

private:
    std::vector<Row> rows_;
};

// Lookups bound to a table by reference; the table must outlive them.
inline ParameterLookup GetShortName(const SortedNameTable<std::string>& table)
{
    return [&table](const std::string& text) { return table.find(text).shortName; };
}

inline ParameterLookup GetDescription(const SortedNameTable<std::string>& table)
{
    return [&table](const std::string& text) { return table.find(text).description; };
}

} // namespace Tarvomeld
