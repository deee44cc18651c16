// Opening the workbook a command names, with the messages every workbook command prints.
#pragma once

#include <memory>
#include <string>

#include "cli/command_line.h"
#include "workbook/workbook.h"

// Ends the process with `code` once the standard streams are flushed. Every file is written and
// closed by then; the workbook's memory goes back with the process, since taking a large model
// apart cell by cell would cost a good part of the command's time.
[[noreturn]] void exit_without_teardown(int code);

// --strict: damage a reader read past (a package part whose checksum does not match) fails the
// command instead of being warned about.
extern const OptionSpec kStrictOption;

// Opens the workbook named by the first positional argument ("-": read from standard input), with
// --password when given. On failure prints the result code with its description and returns
// nothing. What the reader read past is printed as warnings, or with --strict fails the opening.
std::shared_ptr<TXLSWorkbook> open_workbook(const CommandLine& cl, const char* command);

// The sheet named by --sheet, else the active sheet; prints a message and returns nothing when
// --sheet names no sheet.
IXLSWorksheet* chosen_sheet(TXLSWorkbook& book, const CommandLine& cl, const char* command);

// A file name given on the command line (UTF-8) as the model's UTF-16 name.
std::u16string file_name_arg(const std::string& arg);
