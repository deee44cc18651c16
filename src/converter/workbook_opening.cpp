#include "converter/workbook_opening.h"

#include <exception>

#include "biff/result_codes.h"
#include "workbook/result_codes.h"
#include "workbook/workbook.h"

namespace {

bool asks_for_password(int result) {
    return result == biff_codes::kPasswordRequired || result == biff_codes::kWrongPassword ||
           result == biff_codes::kPasswordTooLong;
}

bool unsupported(FileEncryption encryption) {
    return encryption == FileEncryption::unknown || encryption == FileEncryption::encrypted_package;
}

}  // namespace

OpenedWorkbook open_workbook_file(const std::u16string& file_name, std::u16string password,
                                  const PasswordQuestion& ask) {
    OpenedWorkbook opened;
    try {
        auto workbook = std::make_shared<TXLSWorkbook>();
        opened.result = workbook->Open(file_name, password);
        if (opened.result != workbook_codes::kOk) {
            // The reader answers an encryption form it cannot decrypt as a password it cannot
            // verify; asking for another would never end.
            opened.encryption = file_encryption(std::filesystem::path(file_name));
            if (unsupported(opened.encryption) || opened.result == biff_codes::kUnknownEncryption) {
                opened.outcome = OpenOutcome::unsupported_encryption;
                return opened;
            }
        }
        while (asks_for_password(opened.result)) {
            const bool refused = opened.result != biff_codes::kPasswordRequired;
            std::optional<std::u16string> next = ask ? ask(refused) : std::nullopt;
            if (!next) {
                opened.outcome = OpenOutcome::no_password;
                return opened;
            }
            opened.result = workbook->Open(file_name, *next);
        }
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
    return u"未知";
}
