/*
 * Maps each result code of the BIFF layer to a fixed English text for messages.
 */
#include "biff/result_codes.h"

namespace biff_codes {

std::string_view describe(int code) {
    switch (code) {
        case kOk:
            return "success";
        case kFail:
            // kFail stands for several failures, so its text names them all rather than one.
            return "failed (record cut off, element not opened or created, or short write)";
        case kNoCompoundFile:
            return "not a compound file, or the compound file cannot be created";
        case kNoWorkbook:
            return "not a BIFF workbook, or the compound file cannot be created in memory";
        case kEndOfStream:
            // The record loop turns this code into success between substreams, so this text is for
            // the case that reaches the caller.
            return "the workbook stream ends inside a sheet (no final EOF record)";
        case kFilePassTooShort:
            return "FILEPASS record too short";
        case kUnknownEncryption:
            return "unknown encryption type";
        case kPasswordRequired:
            return "the workbook is protected by a password";
        case kPasswordTooLong:
            return "password of 32 or more characters";
        case kWrongPassword:
            return "wrong password, or an encryption form that cannot be verified";
        case kDamagedCompoundFile:
            return "the compound file is damaged (a sector chain loops or leaves the file)";
        // Any other code, such as one from another layer passed up unchanged, gets an empty view
        // rather than a made-up text.
        default:
            return {};
    }
}

}  // namespace biff_codes
