/*
 * Maps each code of this layer to a fixed English text through one switch; the texts are string
 * literals, so the returned views stay valid for the whole run.
 */
#include "platform/result_codes.h"

namespace platform_codes {

std::string_view describe(int code) {
    switch (code) {
        case kOk:
            return "success";
        case kFileNotFound:
            return "the file cannot be opened";
        case kNotCompoundFile:
            return "not a compound file";
        case kDamaged:
            return "the compound file is damaged";
        case kElementNotFound:
            return "no such storage or stream";
        case kAlreadyExists:
            return "an element of that name exists";
        case kInvalidName:
            return "invalid element name";
        case kAccessDenied:
            return "access denied (a read-only file or folder, a file held by another handle, or "
                   "a compound file opened for reading)";
        case kWriteFault:
            return "the file cannot be written";
        case kTooLarge:
            return "the stream would exceed the format's size limit";
        case kInvalidArgument:
            return "invalid argument";
        // Any other code, positive byte counts and codes of other layers included, gives an empty
        // view, so a caller can tell an unknown code by its emptiness.
        default:
            return {};
    }
}

}  // namespace platform_codes
