// Strings of the workbook reader that run on over the CONTINUE records of their group: the shared
// string table (SST) and the string result of a formula (STRING). A CONTINUE record that goes on
// with the characters of a string starts with a new option byte, so the continuation may switch
// between 8-bit and UTF-16 characters; formatting runs and extension data that spill over carry
// no such byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TXLSBlobList;

// Reads the shared strings of an SST group (one chunk per record body): every string from
// offset 8 to the end of the group, whatever the counts at 0 and 4 say. 8-bit characters are
// decoded in `code_page`. Every string is returned with `prefix` in front. Runs and extension
// data are skipped. Never reads past the group.
std::vector<std::u16string> read_shared_strings(const TXLSBlobList& group, int code_page,
                                                std::u16string_view prefix);

// Reads a string with a 16-bit character count at the start of the group, an option byte when
// `has_flags` (else 8-bit characters), going on over the group's CONTINUE bodies. The text is cut
// at its first NUL.
std::u16string read_continued_string(const TXLSBlobList& group, bool has_flags, int code_page);

// The number an RK value holds: bit 1 set, an integer in the upper 30 bits; clear, the upper 30
// bits of an IEEE double; bit 0 set, divided by 100.
double decode_rk(std::uint32_t rk);
