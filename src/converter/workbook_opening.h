// Opening a workbook file for the conversion road: into a workbook of its own, so that a failure
// leaves the workbook the caller holds untouched; asking for the password while the file needs
// one; and telling an encryption form that no reader here opens apart from a wrong password.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "biff/file_encryption.h"

class TXLSWorkbook;

enum class OpenOutcome {
    opened,
    no_password,             // the file needs a password and none (or no right one) was given
    unsupported_encryption,  // encrypted in a form the readers do not open, whatever the password
    failed,                  // no reader takes the file, or the one that does fails
};

struct OpenedWorkbook {
    OpenOutcome outcome = OpenOutcome::failed;
    int result = 0;      // the last result of Open
    std::string detail;  // the reader's words on a failed Open; empty when it has none
    FileEncryption encryption = FileEncryption::none;
    std::shared_ptr<TXLSWorkbook> workbook;  // the workbook read; set only when opened
};

// Asks for the file's password; `refused` is true when the last one given was wrong. Nothing
// stops the asking.
using PasswordQuestion = std::function<std::optional<std::u16string>(bool refused)>;

// Opens the file with the password (empty: none, or the default one the format defines). While
// the result says a password is needed or wrong, `ask` (when set) is asked for another and the
// file opened again with it. Never throws.
OpenedWorkbook open_workbook_file(const std::u16string& file_name, std::u16string password,
                                  const PasswordQuestion& ask);

// The same for a workbook held in memory (read from standard input); the bytes are read only
// while it runs.
OpenedWorkbook open_workbook_bytes(std::span<const std::uint8_t> bytes, std::u16string password,
                                   const PasswordQuestion& ask);

// The name users know an encryption form by, for messages; empty for none.
std::u16string_view encryption_name(FileEncryption encryption);
