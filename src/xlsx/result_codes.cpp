/*
 * Gives the English description of each code in xlsx_codes through one switch over the header's
 * constants. The texts are string literals, so the returned views stay valid for the program's
 * lifetime. A code the switch does not list, including those of other layers, yields an empty
 * view.
 */
#include "xlsx/result_codes.h"

namespace xlsx_codes {

std::string_view describe(int code) {
    switch (code) {
        case kOk:
            return "success";
        case kFailed:
            return "failed";
        case kCantOpenZipArchive:
            return "not a readable ZIP archive";
        case kFolderStream:
            return "entry is a folder";
        case kUnsupportedCompression:
            return "unsupported compression method";
        case kDecompressionError:
            return "damaged Deflate data";
        // Raised both for a write on a read-only byte stream and for a seek the read-ahead stream
        // cannot follow, so the text names the stream rather than either case.
        case kUnsupportedFeature:
            return "operation not supported by the stream";
        case kWriteDecompressStream:
            return "write on an inflating stream";
        // seek_target raises this code for any byte stream asked for a position before 0, not only
        // for an entry.
        case kNegativePosition:
            return "seek before the start of the entry";
        case kInvalidPosition:
            return "seek past the end of the entry";
        case kEntryTooLarge:
            return "entry larger than the reader accepts";
        case kImpossibleRatio:
            return "entry size impossible for its compressed size";
        case kEntryOutsideArchive:
            return "entry data outside the archive";
        case kCantOpenFile:
            return "file could not be opened or read";
        case kEncryptedEntry:
            return "encrypted entry";
        case kPackageTooLarge:
            return "the package inflates to more than the reader's budget";
        case kUtf16NotSupported:
            return "an XML part is encoded in UTF-16, which the reader does not read";
        case kUnexpectedSymbol:
            return "unexpected byte in XML";
        case kUnexpectedEndOfFile:
            return "XML ends early";
        case kInvalidEntity:
            return "invalid entity reference";
        case kUnexpectedToken:
            return "unexpected XML token";
        case kNestedTooDeeply:
            return "XML elements nested too deeply";
        case kTooManyAttributes:
            return "too many attributes on one element";
        case kNotAnInteger:
            return "attribute is not an integer";
        case kNotAFloat:
            return "attribute is not a number";
        case kTokenTooLong:
            return "an XML text, value or tag longer than any cell holds";
        case kArchiveAlreadyOpened:
            return "package reader already has an archive";
        case kWorkbookNotAssigned:
            return "no workbook to read into";
        case kMissingPart:
            return "a required part of the package is missing";
        case kNoAttributes:
            return "an XML element lacks its attributes";
        case kAttributeNotFound:
            return "an XML element lacks a required attribute";
        case kSstNotFound:
            return "the shared strings part has no string table";
        case kUnexpectedEof:
            return "an XML part ends inside an element";
        case kBadCellReference:
            return "a cell or row lies outside the sheet or has a malformed reference";
        case kTooManySheets:
            return "the workbook lists more sheets than the reader accepts";
        case kStyleListShort:
            return "a list of the styles part holds fewer entries than it announces";
        // An empty view rather than a generic text, so a caller can tell that a code does not
        // belong to this layer.
        default:
            return {};
    }
}

}  // namespace xlsx_codes
