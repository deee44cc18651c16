// DBF file format: the 32-byte header, the field descriptors, version bytes and memo layouts of
// the four dialects, and the text forms of numbers and dates inside records. Parsing works on
// bytes in memory and checks every length against what the header and the file can hold.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

// The dialect a table is created in.
enum class TDBFTypes { Clipper, DBaseIII, DBaseIV, FoxPro2 };
// Where byte-range locks for records, appends and the table lie.
enum class TLockProtocol { Default, DB4Lock, ClipLock, FoxLock };

inline constexpr std::size_t kDbfHeaderSize = 32;
inline constexpr std::size_t kDbfDescriptorSize = 32;
inline constexpr std::uint8_t kDbfTerminator = 0x0D;
inline constexpr std::uint8_t kDbfEndOfFile = 0x1A;
inline constexpr std::uint8_t kDbfActive = ' ';
inline constexpr std::uint8_t kDbfDeleted = '*';
// Version 0x30 tables carry 263 more header bytes after the terminator.
inline constexpr std::uint32_t kDbfBacklinkSize = 263;

inline constexpr std::uint8_t kDbfVersionPlain = 0x03;
inline constexpr std::uint8_t kDbfVersion04 = 0x04;
inline constexpr std::uint8_t kDbfVersion30 = 0x30;
inline constexpr std::uint8_t kDbfVersionDb3Memo = 0x83;
inline constexpr std::uint8_t kDbfVersionDb4Memo = 0x8B;
inline constexpr std::uint8_t kDbfVersionFoxMemo = 0xF5;

// Header offsets.
inline constexpr std::size_t kDbfOffsetDate = 1;
inline constexpr std::size_t kDbfOffsetCount = 4;
inline constexpr std::size_t kDbfOffsetHeaderLength = 8;
inline constexpr std::size_t kDbfOffsetRecordLength = 10;
inline constexpr std::size_t kDbfOffsetEncrypted = 15;
inline constexpr std::size_t kDbfOffsetStamp = 16;
inline constexpr std::size_t kDbfOffsetUser = 20;
inline constexpr std::size_t kDbfOffsetFlags = 28;
inline constexpr std::uint8_t kDbfFlagStructuralIndex = 0x01;
inline constexpr std::uint8_t kDbfFlagMemo = 0x02;
inline constexpr std::uint8_t kDbfFlagsKept = 0x07;

// Codes for going to a record instead of a record number.
inline constexpr std::int64_t kDbfNext = -1;
inline constexpr std::int64_t kDbfPrior = -2;
inline constexpr std::int64_t kDbfFirst = -3;
inline constexpr std::int64_t kDbfLast = -4;
inline constexpr std::int64_t kDbfCurrent = -5;

// Julian day number of day 0 of the platform's date-time numbers (1899-12-30).
inline constexpr std::int64_t kJulianDay1899 = 2415019;
// Added to the day count of a time stamp (0001-01-01 is day 1) to give the Julian day number of
// a version 0x30 date-time field.
inline constexpr std::int64_t kJulianDayTimeStamp = 1721425;

enum class MemoKind { none, dbase3, dbase4, foxpro };

// A moment of the local clock; tables carry the date in their header and the time of day in the
// change stamp.
struct DbfTimestamp {
    CivilDate date;
    TimeOfDay time;
};
// Where builders and handlers take the current time from; tests give a fixed one.
using DbfClock = std::function<DbfTimestamp()>;
DbfTimestamp local_timestamp();

// How a field of a version 0x30 table stores its value; every other field holds text.
enum class DbfBinary { none, int32, block32, float64, currency64, datetime64 };

struct DbfField {
    std::string name;        // descriptor bytes up to the first 0, at most 11
    std::string upper_name;  // name upper-cased in the ANSI code page, for lookups
    char type = 'C';         // the type letter as stored
    int width = 0;           // full width; for C the width byte plus 256 x the decimals byte
    int decimals = 0;        // the decimals byte; 0 for C
    int offset = 0;          // from the start of the record (the deletion flag is byte 0)
    int number = 0;          // 1-based field number
    DbfBinary binary = DbfBinary::none;
};

// What the 32 header bytes say, checked.
struct DbfHeaderFacts {
    std::uint8_t version = 0;
    std::uint32_t header_length = 0;
    std::uint32_t record_length = 0;
    std::uint32_t descriptor_area = 0;  // bytes of descriptors after the header
    MemoKind memo = MemoKind::none;
    bool encrypted = false;
};

// True for the version bytes the engine opens.
bool is_dbf_version(std::uint8_t version);
// The memo layout a table of this version (and header flags) has.
MemoKind dbf_memo_kind(std::uint8_t version, std::uint8_t flags);

// Checks the header: an unknown version, a header length too short for its descriptor area or
// a record length of 0 raise EQuarryError "Table Header for %s is invalid" with the path.
DbfHeaderFacts parse_dbf_header(std::span<const std::uint8_t, kDbfHeaderSize> header,
                                const std::string& path);
// The fields of the descriptor area (whole descriptors only), with offsets and widths computed.
// A field reaching past the record length raises "Table Header for %s is invalid".
std::vector<DbfField> parse_dbf_descriptors(std::span<const std::uint8_t> area,
                                            const DbfHeaderFacts& facts, const std::string& path,
                                            int code_page);
// The size of a table file of `fields` fields (version 0x30 aside) holding `records` records of
// `record_length` bytes: header, descriptors, terminator, records and the end-of-file mark.
std::uint64_t dbf_file_size(std::size_t fields, std::uint64_t record_length, std::uint64_t records);
// Whole records a file of this size holds.
std::int64_t dbf_record_count(std::uint64_t file_size, std::uint32_t header_length,
                              std::uint32_t record_length);

// Fixed-point text of a number with the given decimals ("." as separator); empty when the number
// is not finite. The text lives in the given buffer, which must hold 640 characters.
std::string_view format_dbf_number(double value, int decimals, std::span<char, 640> buffer);

// Julian day numbers (0 means no date) to and from calendar dates.
std::int64_t julian_from_civil(const CivilDate& date);
CivilDate civil_from_julian(std::int64_t julian);
// The day number of field text: 0 for blanks, empty text and "00000000"; nothing when the text
// is no eight-digit valid date.
std::optional<std::int64_t> parse_dbf_date(std::string_view text);
// "yyyymmdd" of a calendar date (years 1..9999).
std::string dbf_date_text(const CivilDate& date);

// Text with trailing blanks removed (and leading ones with trim_left).
std::string_view trim_blanks_right(std::string_view text);
std::string_view trim_blanks(std::string_view text);
