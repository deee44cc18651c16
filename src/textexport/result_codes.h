// Result codes of the text export: 1 for success, every other value a failure that callers pass
// up unchanged.
#pragma once

#include <string_view>

namespace textexport_codes {

inline constexpr int kOk = 1;
// The file cannot be created or written, or the stream refuses bytes.
inline constexpr int kWriteFailed = -1;

// A short English description of a code of this layer; empty for any other code.
std::string_view describe(int code);

}  // namespace textexport_codes
