/*
 * Gives the short English text for each result code of the text export; unknown codes give an
 * empty view.
 */
#include "textexport/result_codes.h"

namespace textexport_codes {

std::string_view describe(int code) {
    switch (code) {
        case kOk:
            return "success";
        case kWriteFailed:
            return "the text file cannot be created or written";
        default:
            return {};
    }
}

}  // namespace textexport_codes
