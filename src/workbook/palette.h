// TXLSColorManager: the workbook's colour palette, the 56 colours behind the BIFF colour indexes
// 8 to 63. Colours are red + green × 256 + blue × 65536.
#pragma once

#include <array>
#include <cstdint>

class TXLSColorManager {
public:
    static constexpr int kCount = 56;

    TXLSColorManager() { Reset(); }
    // Restores the standard palette.
    void Reset();
    // Entry 1..56 (colour index entry + 7); -1 for any other entry.
    int Get(int entry) const;
    // Sets entry 1..56; other entries are ignored.
    void Set(int entry, int color);

private:
    std::array<std::int32_t, kCount> colors_{};
};
