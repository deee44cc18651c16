/*
 * Opens a workbook through one shared routine that takes two callables: one calls Open on a
 * workbook with a given password, and one reports the source's encryption. The file and in-memory
 * entry points differ only in these callables. The routine reads into a new workbook and queries
 * the encryption only after a failed first attempt. It stops early on encryption no reader opens,
 * then loops asking for passwords while the result names a password problem. Exceptions become a
 * failed outcome with their text as detail, and the workbook is handed back only when Open ends
 * with kOk.
 */
#include "converter/workbook_opening.h"

#include <exception>
#include <istream>
#include <streambuf>

#include "biff/result_codes.h"
#include "workbook/result_codes.h"
#include "workbook/workbook.h"

namespace {

// The three results that lead to another password question; kPasswordRequired means none was
// given, the other two that the given one was refused. Any other failure ends the asking.
bool asks_for_password(int result) {
    return result == biff_codes::kPasswordRequired || result == biff_codes::kWrongPassword ||
           result == biff_codes::kPasswordTooLong;
}

// These two kinds end the opening whatever the reader answered.
bool unsupported(FileEncryption encryption) {
    return encryption == FileEncryption::unknown || encryption == FileEncryption::encrypted_package;
}

// Opens a workbook through `open` (the file or bytes with a password), asking for passwords as
// open_workbook_file says; `encryption` tells the protection of the source.
template <class Open, class Encryption>
OpenedWorkbook open_with(const Open& open, const Encryption& encryption, std::u16string password,
                         const PasswordQuestion& ask) {
    // Starts as failed (the struct's default), so a failure that is neither a password nor an
    // encryption problem returns failed with the reader's text.
    OpenedWorkbook opened;
    try {
        // The same workbook is reopened on every password attempt.
        auto workbook = std::make_shared<TXLSWorkbook>();
        opened.result = open(*workbook, password);
        if (opened.result != workbook_codes::kOk) {
            // The reader answers an encryption form it cannot decrypt as a password it cannot
            // verify; asking for another would never end.
            opened.encryption = encryption();
            // Checked only after a failed first Open, so the encryption callable is never run for
            // a file that opens at once.
            if (unsupported(opened.encryption) || opened.result == biff_codes::kUnknownEncryption) {
                opened.outcome = OpenOutcome::unsupported_encryption;
                return opened;
            }
        }
        while (asks_for_password(opened.result)) {
            // Example: the first Open gives kPasswordRequired, so ask(false); a wrong answer gives
            // kWrongPassword, so ask(true).
            const bool refused = opened.result != biff_codes::kPasswordRequired;
            // Without a question set, a needed password counts as declined and the outcome is
            // no_password.
            std::optional<std::u16string> next = ask ? ask(refused) : std::nullopt;
            if (!next) {
                opened.outcome = OpenOutcome::no_password;
                return opened;
            }
            opened.result = open(*workbook, *next);
        }
        // Also reached when a password attempt ends in an error of another kind; the outcome stays
        // failed.
        if (opened.result != workbook_codes::kOk) {
            opened.detail = workbook->OpenErrorText();
            return opened;
        }
        opened.outcome = OpenOutcome::opened;
        opened.workbook = std::move(workbook);
    } catch (const std::bad_alloc&) {
        // Memory ran out while reading; the workbook read so far is gone with it.
        opened.outcome = OpenOutcome::failed;
        opened.detail = "out of memory";
    } catch (const std::exception& e) {
        opened.outcome = OpenOutcome::failed;
        opened.detail = e.what();
    }
    return opened;
}

// Bytes in memory as a seekable input stream for the readers; they are only read.
class ByteSource final : public std::streambuf {
public:
    // The get area covers the whole span with the read position at its start; no put area is set.
    explicit ByteSource(std::span<const std::uint8_t> bytes) {
        // The standard stream wants writable characters; nothing here writes through them.
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
        setg(begin, begin, begin + bytes.size());
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir origin,
                     std::ios_base::openmode which) override {
        // Only the input position exists; -1 is the stream buffer's failure value.
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        const off_type size = egptr() - eback();
        // Example with 100 bytes read up to 40: seekoff(-10, cur) gives 30; seekoff(0, end) gives
        // 100 (allowed, end of data); seekoff(1, end) gives 101 and fails.
        const off_type base = origin == std::ios_base::beg   ? 0
                              : origin == std::ios_base::cur ? gptr() - eback()
                                                             : size;
        const off_type target = base + offset;
        if (target < 0 || target > size) return pos_type(off_type(-1));
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }
    // Absolute positions reuse seekoff from the beginning.
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }
};

}  // namespace

OpenedWorkbook open_workbook_file(const std::u16string& file_name, std::u16string password,
                                  const PasswordQuestion& ask) {
    return open_with([&](TXLSWorkbook& workbook,
                         const std::u16string& pw) { return workbook.Open(file_name, pw); },
                     [&] { return file_encryption(std::filesystem::path(file_name)); },
                     std::move(password), ask);
}

OpenedWorkbook open_workbook_bytes(std::span<const std::uint8_t> bytes, std::u16string password,
                                   const PasswordQuestion& ask) {
    return open_with(
        [&](TXLSWorkbook& workbook, const std::u16string& pw) {
            // A fresh buffer and stream on each call, so every password attempt reads from the
            // first byte.
            ByteSource source(bytes);
            std::istream stream(&source);
            return workbook.Open(stream, pw);
        },
        [&] { return file_encryption(bytes); }, std::move(password), ask);
}

// Unknown and any value outside the listed cases reach the fallback after the switch.
std::u16string_view encryption_name(FileEncryption encryption) {
    switch (encryption) {
        case FileEncryption::none:
            return {};
        case FileEncryption::xor_obfuscation:
            return u"XOR";
        case FileEncryption::rc4:
            return u"RC4";
        case FileEncryption::rc4_cryptoapi:
            return u"RC4 CryptoAPI";
        case FileEncryption::encrypted_package:
            return u"Office Open XML (AES)";
        case FileEncryption::unknown:
            break;
    }
    // A fixed Chinese text for forms with no name.
    return u"未知";
}
