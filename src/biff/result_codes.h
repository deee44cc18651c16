// Result codes of the BIFF layer (compound-file glue, record stream, decryption). 1 is success;
// callers pass every other code up unchanged.
#pragma once

#include <string_view>

namespace biff_codes {

inline constexpr int kOk = 1;
// A record body cut off by the end of the stream; an element that cannot be opened or created;
// a workbook stream that cannot be created or a write that comes up short; no file name and no
// destination stream.
inline constexpr int kFail = -1;
// The bytes are not a compound file; or a compound file cannot be created on disk.
inline constexpr int kNoCompoundFile = -2;
// The source cannot be read as a BIFF workbook; or a compound file cannot be created in memory.
inline constexpr int kNoWorkbook = -3;
// The end of the stream where a record header should start.
inline constexpr int kEndOfStream = 100;
inline constexpr int kFilePassTooShort = -1001;
inline constexpr int kUnknownEncryption = -1002;
inline constexpr int kPasswordRequired = -1003;
inline constexpr int kPasswordTooLong = -1004;
inline constexpr int kWrongPassword = -1005;
// A compound file whose sector chains or directory are broken (a chain that loops or leaves the
// file), so that its workbook stream cannot be read.
inline constexpr int kDamagedCompoundFile = -1010;

// A short English description of a code of this layer; empty for any other code.
std::string_view describe(int code);

}  // namespace biff_codes
