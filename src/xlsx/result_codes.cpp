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
        case kUnsupportedFeature:
            return "operation not supported by the stream";
        case kWriteDecompressStream:
            return "write on an inflating stream";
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
        case kUtf16NotSupported:
            return "UTF-16 XML";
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
        default:
            return "unknown result code";
    }
}

}  // namespace xlsx_codes
