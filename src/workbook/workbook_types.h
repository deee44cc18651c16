// Limits, file format codes and cell kinds of the workbook model, shared by the model and the
// layers that fill it (readers), write it (writers) and compute in it (formula engine).
#pragma once

#include <cstdint>

#include "textexport/text_formats.h"

// Highest 0-based row and column of a sheet; the interfaces count from 1 up to these plus one.
constexpr int MaxRow = 0xFFFFF;
constexpr int MaxCol = 0x3FFF;

// File format codes: results of Open, the workbook's FileFormat and the save operations.
constexpr int ffBIFF5 = 1;
constexpr int ffBIFF8 = 2;
constexpr int ffHTML = 3;
constexpr int ffRTF = 4;
constexpr int ffCSV = text_format::kCsv;
constexpr int ffTabText = text_format::kTabText;
constexpr int ffCSVUnicode = text_format::kCsvUnicode;
constexpr int ffTabTextUnicode = text_format::kTabTextUnicode;
constexpr int ffXLSX = 9;

// What a cell holds.
enum CellKind : std::uint8_t {
    ckBlank = 0,
    ckString = 1,
    ckNumber = 2,
    ckDate = 3,
    ckBoolean = 4,
    ckFormula = 5,
};

inline bool is_valid_cell_position(int row, int col) {
    return row >= 0 && row <= MaxRow && col >= 0 && col <= MaxCol;
}

// A rectangle of cells, 0-based and inclusive.
struct CellRect {
    int first_row = 0;
    int first_col = 0;
    int last_row = 0;
    int last_col = 0;

    friend bool operator==(const CellRect&, const CellRect&) = default;
};
