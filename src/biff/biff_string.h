// The BIFF string reader that record handlers use: a character count, an optional option byte,
// then 8-bit (code page 1252) or UTF-16LE characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class TXLSBlob;

// Reads a string at `offset` and advances it past the length, option byte and characters:
// a one-byte count when `short_length`, else a 16-bit count; an option byte when `has_flags`
// (bit 0 set: UTF-16LE characters, clear: 8-bit characters in code page 1252). The text is cut
// at its first NUL. Rich-text runs and extension data (option bits 3 and 2) are not skipped.
// A string that runs past the bytes takes the whole characters there are.
std::u16string ReadBiffString(std::span<const std::uint8_t> bytes, std::size_t& offset,
                              bool short_length, bool has_flags);
std::u16string ReadBiffString(const TXLSBlob& blob, std::size_t& offset, bool short_length,
                              bool has_flags);
// The same with 8-bit characters in another code page (records and BIFF5 files whose 8-bit text
// follows the workbook's CODEPAGE).
std::u16string ReadBiffString(std::span<const std::uint8_t> bytes, std::size_t& offset,
                              bool short_length, bool has_flags, int code_page);
