// Row and column bookkeeping of a sheet: TXLSRowInfoList (per-row height, options, format and
// the used column span, reached in three array steps) and TXLSColumnInfoList (per-column width,
// options and default format, with a default entry for columns without one).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>

struct TXLSRowInfo {
    std::uint16_t Height = 255;  // twips
    std::uint8_t OutlineLevel = 0;
    bool Hidden = false;
    bool CustomHeight = false;
    bool HeightSet = false;  // Height was given by the file rather than left at the default
    bool HasFormat = false;  // the row has its own format XF
    std::int32_t XF = 15;
    std::int16_t FirstUsedCol = -1;  // first and last column holding a cell, -1 when none
    std::int16_t LastUsedCol = -1;

    // Nothing but the values of a new entry, apart from the used columns.
    bool HoldsOnlyDefaults() const {
        return Height == 255 && OutlineLevel == 0 && !Hidden && !CustomHeight && !HeightSet &&
               !HasFormat && XF == 15;
    }
};

class TXLSRowInfoList {
public:
    TXLSRowInfoList();
    ~TXLSRowInfoList();
    TXLSRowInfoList(const TXLSRowInfoList&) = delete;
    TXLSRowInfoList& operator=(const TXLSRowInfoList&) = delete;

    // The entry of a 0-based row, or nothing (also for rows outside 0..MaxRow).
    TXLSRowInfo* Find(int row);
    const TXLSRowInfo* Find(int row) const;
    // The entry of a row, created with the defaults when absent; the row must be in 0..MaxRow.
    TXLSRowInfo& GetOrCreate(int row);
    // Drops the entry of a row.
    void Remove(int row);

    // The first row at or after `row` that has an entry, or -1.
    int NextRow(int row) const;
    // The last row at or before `row` that has an entry, or -1.
    int PreviousRow(int row) const;

    int FirstRow() const { return first_row_; }  // -1 when there are no entries
    int LastRow() const { return last_row_; }
    int Count() const { return count_; }

private:
    // Rows are split by bits 16..19, 8..15 and 0..7.
    struct Leaf {
        std::array<TXLSRowInfo, 256> entries;
        std::bitset<256> present;
    };
    struct Middle {
        std::array<std::unique_ptr<Leaf>, 256> leaves;
    };

    const Leaf* leaf_of(int row) const;

    std::array<std::unique_ptr<Middle>, 16> top_;
    // The entry GetOrCreate gave last: cells come row by row, so most calls ask for it again.
    int cached_row_ = -1;
    TXLSRowInfo* cached_ = nullptr;
    int first_row_ = -1;
    int last_row_ = -1;
    int count_ = 0;
};

struct TXLSColumnInfo {
    std::uint16_t Width = 2340;  // 1/256 of a character
    bool WidthSet = false;
    bool Hidden = false;
    std::uint8_t OutlineLevel = 0;
    std::int32_t XF = 15;

    friend bool operator==(const TXLSColumnInfo&, const TXLSColumnInfo&) = default;
};

class TXLSColumnInfoList {
public:
    // The information of a 0-based column, or nothing when the column has none of its own.
    const TXLSColumnInfo* Find(int col) const;
    // The column's own information or the default entry.
    const TXLSColumnInfo& Get(int col) const;
    // Gives every column of first..last (0-based, clipped to 0..MaxCol) the same information.
    void Set(int first, int last, const TXLSColumnInfo& info);
    void Remove(int first, int last);

    TXLSColumnInfo& DefaultEntry() { return default_; }
    const TXLSColumnInfo& DefaultEntry() const { return default_; }
    // Columns that have their own information, in column order.
    const std::map<int, TXLSColumnInfo>& Columns() const { return columns_; }

private:
    std::map<int, TXLSColumnInfo> columns_;
    TXLSColumnInfo default_;
};
