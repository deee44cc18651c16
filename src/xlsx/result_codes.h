// Result codes of the XLSX layer (ZIP archive, XML reader, package and workbook readers). Inside
// the layer failures are raised as XlsxError, which carries one of these codes and the message
// text; the workbook reader turns every such error into its failed-open result, which is the
// error's code. The codes lie apart from those of the workbook model, the formula engine and the
// BIFF reader, so that a result of Open names its cause unambiguously.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace xlsx_codes {

inline constexpr int kOk = 1;
inline constexpr int kFailed = -1;  // a failure without a code of its own (a model exception)

// ZIP archive
inline constexpr int kCantOpenZipArchive = -2000;      // "Can't open zip archive"
inline constexpr int kFolderStream = -2001;            // "Can't get the stream for folder"
inline constexpr int kUnsupportedCompression = -2002;  // "Unsupported compression method"
inline constexpr int kDecompressionError = -2003;      // "Decompression error: " + detail
inline constexpr int kUnsupportedFeature =
    -2004;  // write on a window stream, any seek on an inflating one
inline constexpr int kWriteDecompressStream = -2005;  // write on an inflating stream
inline constexpr int kNegativePosition = -2006;       // "negative position"
inline constexpr int kInvalidPosition = -2007;        // "invalid position"
inline constexpr int kEntryTooLarge = -2008;          // declared size above the entry limit
inline constexpr int kImpossibleRatio = -2009;        // declared size Deflate cannot produce
inline constexpr int kEntryOutsideArchive = -2010;    // entry data runs past the archive's end
inline constexpr int kCantOpenFile = -2011;     // a file wrapper could not open or read its file
inline constexpr int kEncryptedEntry = -2012;   // entry flagged as encrypted
inline constexpr int kPackageTooLarge = -2013;  // the parts read inflate past the package budget

// XML reader
inline constexpr int kUtf16NotSupported = -2100;    // "UTF-16 encoding is not supported!"
inline constexpr int kUnexpectedSymbol = -2101;     // "Unexpected symbol ..."
inline constexpr int kUnexpectedEndOfFile = -2102;  // "Unexpected end of file! ..."
inline constexpr int kInvalidEntity = -2103;        // "Invalid entity at line ..."
inline constexpr int kUnexpectedToken = -2104;      // "Unexpected token at line ..."
inline constexpr int kNestedTooDeeply = -2105;      // element depth above the reader's limit
inline constexpr int kTooManyAttributes = -2106;    // attribute count above the reader's limit
inline constexpr int kNotAnInteger = -2107;         // attribute text that is no integer
inline constexpr int kNotAFloat = -2108;            // attribute text that is no number
inline constexpr int kTokenTooLong = -2109;  // a text, value or tag longer than any cell needs

// Package parts and the workbook reader
inline constexpr int kArchiveAlreadyOpened = -2200;  // "Archive is already opened"
inline constexpr int kWorkbookNotAssigned = -2201;   // "Workbook is not asssigned"
inline constexpr int kMissingPart = -2202;           // "Can't open " + part name
inline constexpr int kNoAttributes = -2203;          // "Current tag doesn't have attributes"
inline constexpr int kAttributeNotFound = -2204;     // Attribute "name" not found
inline constexpr int kSstNotFound = -2205;           // "ParseSST: 'sst' tag not found!"
inline constexpr int kUnexpectedEof = -2206;         // "Unexpected EOF" (element text)
inline constexpr int kBadCellReference = -2207;      // a cell or row outside the sheet
inline constexpr int kStyleListShort = -2208;  // a styles list with fewer entries than its count
inline constexpr int kTooManySheets = -2209;   // more sheets than the reader accepts

// A short English description of a code of this layer; empty for any other code.
std::string_view describe(int code);

}  // namespace xlsx_codes

// The plain error of the XLSX layer: what() is the message text, code() one of xlsx_codes.
class XlsxError : public std::runtime_error {
public:
    XlsxError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};
