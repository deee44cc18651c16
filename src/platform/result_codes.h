// Result codes of the platform layer: those of compound files. Unlike the layers above, a code
// that is not negative is success (0, or a count of bytes), the way the structured storage they
// stand in for reports it; the BIFF layer turns them into its own codes at its edge.
#pragma once

#include <string_view>

namespace platform_codes {

inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = -1;     // the file cannot be opened
inline constexpr int kNotCompoundFile = -2;  // no compound file header
inline constexpr int kDamaged = -3;          // a chain, directory entry or size is broken
inline constexpr int kElementNotFound = -4;
inline constexpr int kAlreadyExists = -5;
inline constexpr int kInvalidName = -6;
// Writing in a compound file opened for reading; a file or folder that cannot be written; a file
// another handle holds.
inline constexpr int kAccessDenied = -7;
inline constexpr int kWriteFault = -8;
inline constexpr int kTooLarge = -9;
inline constexpr int kInvalidArgument = -10;

// A short English description of a code of this layer; empty for any other code.
std::string_view describe(int code);

}  // namespace platform_codes
