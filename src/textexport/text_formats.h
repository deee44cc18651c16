// The save format codes of the delimited text flavours. The workbook model's file format codes
// ffCSV to ffTabTextUnicode are these values, so that a save format reaches make_text_saver as is.
#pragma once

namespace text_format {

inline constexpr int kCsv = 5;
inline constexpr int kTabText = 6;
inline constexpr int kCsvUnicode = 7;
inline constexpr int kTabTextUnicode = 8;

}  // namespace text_format
