// Result codes of the XLSX layer (ZIP archive, XML reader, package and workbook readers). Inside
// the layer failures are raised as XlsxError, which carries one of these codes and the message
// text; the workbook reader turns every such error into its failed-open result.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace xlsx_codes {

inline constexpr int kOk = 1;
inline constexpr int kFailed = -1;  // the workbook reader's result for any failure

// ZIP archive
inline constexpr int kCantOpenZipArchive = -100;      // "Can't open zip archive"
inline constexpr int kFolderStream = -101;            // "Can't get the stream for folder"
inline constexpr int kUnsupportedCompression = -102;  // "Unsupported compression method"
inline constexpr int kDecompressionError = -103;      // "Decompression error: " + detail
inline constexpr int kUnsupportedFeature =
    -104;  // write on a window stream, any seek on an inflating one
inline constexpr int kWriteDecompressStream = -105;  // write on an inflating stream
inline constexpr int kNegativePosition = -106;       // "negative position"
inline constexpr int kInvalidPosition = -107;        // "invalid position"
inline constexpr int kEntryTooLarge = -108;          // declared size above the entry limit
inline constexpr int kImpossibleRatio = -109;        // declared size Deflate cannot produce
inline constexpr int kEntryOutsideArchive = -110;    // entry data runs past the archive's end
inline constexpr int kCantOpenFile = -111;    // a file wrapper could not open or read its file
inline constexpr int kEncryptedEntry = -112;  // entry flagged as encrypted

// XML reader
inline constexpr int kUtf16NotSupported = -200;    // "UTF-16 encoding is not supported!"
inline constexpr int kUnexpectedSymbol = -201;     // "Unexpected symbol ..."
inline constexpr int kUnexpectedEndOfFile = -202;  // "Unexpected end of file! ..."
inline constexpr int kInvalidEntity = -203;        // "Invalid entity at line ..."
inline constexpr int kUnexpectedToken = -204;      // "Unexpected token at line ..."
inline constexpr int kNestedTooDeeply = -205;      // element depth above the reader's limit
inline constexpr int kTooManyAttributes = -206;    // attribute count above the reader's limit
inline constexpr int kNotAnInteger = -207;         // attribute text that is no integer
inline constexpr int kNotAFloat = -208;            // attribute text that is no number

// A short English description of a code, for test messages.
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
