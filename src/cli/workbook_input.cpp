/*
 * Opens the workbook a command names and picks its sheet, printing every failure as "xls2dbf
 * <command>: ...". A workbook comes either from a file that must first open read-only or from
 * standard input read whole into memory. The opening's outcome then chooses the message: warnings
 * or a --strict failure, unsupported encryption, out of memory, or the reader's result code with
 * hints. exit_without_teardown ends the process without running destructors.
 */
#include "cli/workbook_input.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/standard_output.h"
#include "converter/format_registration.h"
#include "converter/workbook_opening.h"
#include "platform/code_page.h"
#include "platform/file_access.h"
#include "platform/output_target.h"
#include "workbook/result_codes.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "xlsx/result_codes.h"

const OptionSpec kStrictOption{
    "--strict", "", "fail on damage the reader can read past (a part whose checksum is wrong)"};

void exit_without_teardown(int code) {
    // The flush comes first because _Exit skips static destructors and stdio cleanup, so buffered
    // output would otherwise be lost; a failed flush turns a successful code into kExitFailed.
    code = flush_standard_output(code);
    std::cerr.flush();
    std::_Exit(code);
}

namespace {

// The readers say "out of memory" in their own words and case.
bool says_out_of_memory(std::string_view detail) {
    // A lower-cased copy lets the search match any case the readers use.
    std::string lower(detail);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("out of memory") != std::string::npos;
}

}  // namespace

std::u16string file_name_arg(const std::string& arg) {
    return CodePage::utf8_to_utf16(arg);
}

namespace {

// A workbook read from standard input is held in memory whole; a larger one is refused.
constexpr std::size_t kMaxStandardInput = std::size_t{1} << 30;

// Reads standard input whole for a workbook; false after printing why. Input that no reader
// takes is read no further than its first bytes, so that an endless stream (/dev/zero) ends.
bool read_standard_input(std::vector<std::uint8_t>& bytes, const char* command) {
    const std::string prefix = std::string("xls2dbf ") + command + ": ";
    if (::isatty(STDIN_FILENO)) {
        std::cerr << prefix
                  << "standard input is a terminal; pipe a workbook into it or name "
                     "the workbook's file\n";
        return false;
    }
    struct stat st {};
    // Only a regular file has a meaningful size; reserving it, at most 1 GiB, spares the regrowth
    // of the vector, while pipes grow it as they go.
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
        bytes.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kMaxStandardInput)));
    std::vector<std::uint8_t> block(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, block.data(), block.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // On a non-blocking standard input, poll waits until data arrives instead of spinning
            // on read.
            if (errno == EAGAIN) {
                pollfd p{STDIN_FILENO, POLLIN, 0};
                ::poll(&p, 1, -1);
                continue;
            }
            std::cerr << prefix << "cannot read standard input: " << system_reason(errno) << "\n";
            return false;
        }
        const auto got = static_cast<std::size_t>(n);
        // The comparison is written as a subtraction so it cannot overflow: bytes.size() never
        // exceeds the limit, because every earlier block passed this test. The message shows 1024
        // MB.
        if (got > kMaxStandardInput - bytes.size()) {
            std::cerr << prefix << "standard input holds more than " << (kMaxStandardInput >> 20)
                      << " MB; save the workbook to a file and name the file\n";
            return false;
        }
        bytes.insert(bytes.end(), block.begin(), block.begin() + n);
        // Once four bytes are held and they carry no workbook signature, reading stops; the
        // opening then reports the bytes as unreadable.
        if (bytes.size() >= 4 && !has_workbook_signature(bytes)) break;
    }
    return true;
}

}  // namespace

std::shared_ptr<TXLSWorkbook> open_workbook(const CommandLine& cl, const char* command) {
    register_workbook_formats();
    const std::string& path = cl.positional[0];
    const bool from_standard_input = path == kStandardStreamName;
    std::u16string password = CodePage::utf8_to_utf16(cl.value("--password").value_or(""));
    OpenedWorkbook opened;
    if (from_standard_input) {
        std::vector<std::uint8_t> bytes;
        if (!read_standard_input(bytes, command)) return nullptr;
        opened = open_workbook_bytes(bytes, std::move(password), {});
    } else {
        // A missing file, a folder or a pipe is said as such, not as a file no reader takes.
        std::string error;
        if (!ReadOnlyFile::open(path, error)) {
            std::cerr << "xls2dbf " << command << ": " << error;
            // The hint about "-" is added only when special_file_kind names the path as something
            // other than a folder; an empty kind or a folder gets the bare error.
            const std::string_view kind = special_file_kind(path);
            if (!kind.empty() && kind != "a folder")
                std::cerr << "; give - to read a workbook from standard input";
            std::cerr << "\n";
            return nullptr;
        }
        opened = open_workbook_file(file_name_arg(path), std::move(password), {});
    }
    const std::string name = from_standard_input ? std::string("standard input") : path;
    if (opened.outcome == OpenOutcome::opened) {
        const bool strict = cl.has(kStrictOption.name);
        for (const std::string& warning : opened.workbook->OpenWarnings())
            std::cerr << "xls2dbf " << command << ": " << (strict ? "" : "warning: ") << name
                      << ": " << warning << "\n";
        // With --strict, any warning fails the opening after all of them are printed, without the
        // "warning: " prefix.
        if (!strict || opened.workbook->OpenWarnings().empty()) return opened.workbook;
        std::cerr << "xls2dbf " << command << ": stopped: --strict makes damage a failure\n";
        return nullptr;
    }
    std::cerr << "xls2dbf " << command << ": cannot open " << name << ": ";
    if (opened.outcome == OpenOutcome::unsupported_encryption) {
        std::cerr << "it is encrypted with "
                  << CodePage::utf16_to_utf8(encryption_name(opened.encryption))
                  << ", which is not supported\n";
    } else if (says_out_of_memory(opened.detail)) {
        // The result code's own text would blame the file.
        std::cerr << "out of memory\n";
    } else {
        std::cerr << "result " << opened.result << " ("
                  << workbook_codes::result_text(opened.result) << ")";
        if (!opened.detail.empty()) std::cerr << ": " << opened.detail;
        // An oversized package is the one result code for which an option is named that raises the
        // limit.
        if (opened.result == xlsx_codes::kPackageTooLarge)
            std::cerr << "; --unpacked-limit raises the limit";
        if (opened.outcome == OpenOutcome::no_password) std::cerr << "; give it with --password";
        std::cerr << "\n";
    }
    return nullptr;
}

IXLSWorksheet* chosen_sheet(TXLSWorkbook& book, const CommandLine& cl, const char* command) {
    IXLSWorkSheets& sheets = book.Worksheets();
    if (auto name = cl.value("--sheet")) {
        int index = sheets.IndexOfName(CodePage::utf8_to_utf16(*name));
        // Indexes are 1-based, so anything below 1 means no sheet has that name.
        if (index < 1) {
            std::cerr << "xls2dbf " << command << ": the workbook has no sheet named '" << *name
                      << "'\n";
            return nullptr;
        }
        return sheets.Item(index);
    }
    // Without --sheet the active sheet is used; a null one means the workbook has no sheets at
    // all.
    IXLSWorksheet* sheet = sheets.ActiveSheet();
    if (!sheet) std::cerr << "xls2dbf " << command << ": the workbook has no sheets\n";
    return sheet;
}
