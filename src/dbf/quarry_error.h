// Exceptions of the DBF engine and its message texts. Every engine failure is an EQuarryError with
// an English message naming the file or field; the key checks raise EQuarryEncryption.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

class EQuarryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EQuarryEncryption : public EQuarryError {
public:
    using EQuarryError::EQuarryError;
};

// The platform's conversion error, raised by a date that cannot be read in the locale's format.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Message templates; each %s or %d takes the next argument in turn.
namespace quarry_text {
inline constexpr std::string_view kReadError = "Error on Read of file %s";
inline constexpr std::string_view kHeaderInvalid = "Table Header for %s is invalid";
inline constexpr std::string_view kNoPassword = "No Password for encrypted file %s";
inline constexpr std::string_view kPasswordForUnencrypted =
    "A Password is included for unencrypted file %s";
inline constexpr std::string_view kNumberTooBig = "numeric value too big in field %s";
inline constexpr std::string_view kInvalidNumeric = "Invalid numeric value in field %s";
inline constexpr std::string_view kFileNotFound = "File %s could not be found";
inline constexpr std::string_view kAccessDenied = "Access denied to file %s";
inline constexpr std::string_view kCouldNotCreate = "Could not create file %s";
inline constexpr std::string_view kWriteError = "Error writing to %s";
inline constexpr std::string_view kFileSizeError = "Error getting FileSize for file %s";
inline constexpr std::string_view kFlushError = "Error on Flush for file %s";
inline constexpr std::string_view kCloseError = "Error in Close of file %s";
inline constexpr std::string_view kRenameError = "Error on Rename of file %s";
inline constexpr std::string_view kUnlockError = "Error in Unlock of file %s";
inline constexpr std::string_view kRequiresFullAccess = "%s requires full access to file %s";
inline constexpr std::string_view kTruncateError = "Error in Truncate of file %s";
inline constexpr std::string_view kRecordNotInTable = "Record number %d is not in table %s";
inline constexpr std::string_view kNoFieldName = "There is no field name %s";
inline constexpr std::string_view kIncorrectType = "Field %s is the incorrect type";
inline constexpr std::string_view kInvalidValue = "Invalid %s value for field %s";
inline constexpr std::string_view kInvalidDate = "Invalid date in field %s";
inline constexpr std::string_view kCouldNotLockIndexes = "Could not lock indexes for Table %s";
inline constexpr std::string_view kNotValidDate = "'%s' is not a valid date";
// Our own texts, for what the engine's documents leave open.
inline constexpr std::string_view kAppendLockTimeout =
    "Could not lock file %s for append: it is locked by another user";
inline constexpr std::string_view kMemoWriteLockTimeout =
    "Could not lock memo file %s for writing: it is locked by another user";
inline constexpr std::string_view kNoMemoFile = "Table %s has no memo file";
inline constexpr std::string_view kFieldNumberNotInTable = "Field number %d is not in table %s";
inline constexpr std::string_view kFieldTooWide =
    "Character field %s of table %s is wider than 65535 bytes";
inline constexpr std::string_view kRecordTooLong = "Record length of table %s exceeds 65535 bytes";
inline constexpr std::string_view kTooManyFields = "Too many fields for table %s";
inline constexpr std::string_view kIndexUnsupported =
    "Index files are not supported by this engine (table %s)";
inline constexpr std::string_view kFilterUnsupported =
    "Filter expressions are not supported by this engine (table %s)";
inline constexpr std::string_view kMasterDetailUnsupported =
    "Master/detail links are not supported by this engine (table %s)";
inline constexpr std::string_view kEncryptionUnsupported =
    "Encrypted tables are not supported by this engine (table %s)";
inline constexpr std::string_view kNoCurrentRecord = "There is no current record in table %s";
}  // namespace quarry_text

// The template with its placeholders replaced by the arguments, in order.
std::string quarry_message(std::string_view pattern, std::initializer_list<std::string_view> args);

// Throws EQuarryError with the formatted message.
[[noreturn]] void raise_quarry(std::string_view pattern,
                               std::initializer_list<std::string_view> args);
