/*
 * Writes cell values as delimited text lines. save_to_file opens an AtomicFileWriter and hands its
 * stream to save_to_stream, which walks either one variant or each block the RowBlocks callback
 * yields. write_rows turns each row into fields through put_field, which quotes where needed and
 * appends to line_. end_line closes a line and hands line_ to flush_pending once it passes
 * kWriteThreshold; flush_pending encodes it as UTF-16 little-endian or in the ANSI code page and
 * writes it. A refused write throws WriteFailed, which the save methods turn into kWriteFailed.
 */
#include "textexport/csv_saver.h"

#include <filesystem>
#include <stdexcept>

#include "platform/code_page.h"
#include "platform/file_access.h"
#include "platform/regional_settings.h"
#include "platform/variant_text.h"
#include "textexport/result_codes.h"
#include "textexport/text_formats.h"

namespace {

constexpr char16_t kComma = u',';
constexpr char16_t kTab = u'\t';
constexpr std::u16string_view kLineEnd = u"\r\n";
// Pending text is encoded and written in pieces of about this many code units, whole lines only.
constexpr std::size_t kWriteThreshold = 32 * 1024;

// Thrown by the byte writes when the stream refuses bytes; save_to_stream catches every exception,
// so it never leaves the class.
class WriteFailed : public std::runtime_error {
public:
    WriteFailed() : std::runtime_error("the text could not be written") {}
};

// A blank, a line break, a double quote or the separator forces quotes; with a comma separator
// "1,5" and "a b" are quoted, while "abc" stays bare.
bool needs_quotes(std::u16string_view text, char16_t separator) {
    for (char16_t c : text)
        if (c == u' ' || c == u'\n' || c == u'\r' || c == u'"' || c == separator) return true;
    return false;
}

}  // namespace

TXLSCSVSaver::TXLSCSVSaver() : TXLSCSVSaver(kComma, false) {}

TXLSCSVSaver::TXLSCSVSaver(bool unicode) : TXLSCSVSaver(kComma, unicode) {}

TXLSCSVSaver::TXLSCSVSaver(char16_t separator, bool unicode)
    : separator_(separator), unicode_(unicode) {}

TXLSTSVSaver::TXLSTSVSaver(bool unicode) : TXLSCSVSaver(kTab, unicode) {}

int TXLSCSVSaver::SaveToFile(const std::u16string& file_name, const Variant& values) {
    return save_to_file(file_name, &values, nullptr);
}

int TXLSCSVSaver::SaveToFile(const std::u16string& file_name, const RowBlocks& blocks) {
    return save_to_file(file_name, nullptr, &blocks);
}

int TXLSCSVSaver::save_to_file(const std::u16string& file_name, const Variant* values,
                               const RowBlocks* blocks) {
    // Any exception, including one from converting the name or building the path, becomes
    // kWriteFailed, so SaveToFile never throws.
    try {
        std::string error;
        auto file = AtomicFileWriter::create(
            std::filesystem::path(CodePage::utf16_to_utf8(file_name)), error);
        if (!file) return textexport_codes::kWriteFailed;
        // Returning before commit means the target file is not replaced and keeps what it held.
        if (save_to_stream(file->stream(), values, blocks) != textexport_codes::kOk)
            return textexport_codes::kWriteFailed;
        return file->commit(error) ? textexport_codes::kOk : textexport_codes::kWriteFailed;
    } catch (...) {
        return textexport_codes::kWriteFailed;
    }
}

int TXLSCSVSaver::SaveToStream(std::ostream& stream, const Variant& values) {
    return save_to_stream(stream, &values, nullptr);
}

int TXLSCSVSaver::SaveToStream(std::ostream& stream, const RowBlocks& blocks) {
    return save_to_stream(stream, nullptr, &blocks);
}

int TXLSCSVSaver::save_to_stream(std::ostream& stream, const Variant* values,
                                 const RowBlocks* blocks) {
    // The stream and the pending line exist only for this call and are reset on success and
    // failure alike, so the same saver can run the next save; unflushed text of a failed save is
    // dropped.
    stream_ = &stream;
    line_.clear();
    field_started_ = false;
    int result = textexport_codes::kOk;
    try {
        if (values != nullptr) {
            write_values(*values);
        } else {
            Variant block;
            bool first = true;
            // The byte-order mark goes before the first block's rows; when the callback yields no
            // block at all it is written after the loop, so Unicode output starts with the mark
            // even when it holds no lines.
            while ((*blocks)(block)) {
                if (first && unicode_) write_byte_order_mark();
                first = false;
                write_rows(block);
            }
            if (first && unicode_) write_byte_order_mark();
        }
        // Writes the lines still below the threshold; without this the tail of the text would be
        // lost.
        flush_pending();
    } catch (...) {
        result = textexport_codes::kWriteFailed;
    }
    stream_ = nullptr;
    line_.clear();
    field_started_ = false;
    return result;
}

void TXLSCSVSaver::write_values(const Variant& values) {
    // Three or more dimensions give no output, not even a byte-order mark, and the save still
    // reports kOk.
    if (values.is_array() && values.array().dimensions() > 2) return;  // writes nothing at all
    if (unicode_) write_byte_order_mark();
    write_rows(values);
}

void TXLSCSVSaver::write_byte_order_mark() {
    // FF FE marks UTF-16 little-endian, the byte order flush_pending uses for each code unit.
    static const char kByteOrderMark[] = {'\xFF', '\xFE'};
    if (!stream_->write(kByteOrderMark, 2)) throw WriteFailed();
}

void TXLSCSVSaver::write_rows(const Variant& values) {
    // A single value is one line with one field; arrays of other than one or two dimensions write
    // nothing.
    if (!values.is_array()) {
        put_field(values);
        end_line();
        return;
    }
    const VariantArray& a = values.array();
    if (a.dimensions() == 1) {
        for (int i = 0; i < a.count(0); ++i)
            put_field(a.at(i));
        end_line();
    } else if (a.dimensions() == 2) {
        for (int r = 0; r < a.count(0); ++r) {
            for (int c = 0; c < a.count(1); ++c)
                put_field(a.at(r, c));
            end_line();
        }
    }
}

void TXLSCSVSaver::put_field(const Variant& value) {
    // The separator goes before every field but the first of a line; end_line resets
    // field_started_.
    if (field_started_) line_ += separator_;
    field_.clear();
    try {
        append_variant_text(field_, value);
    } catch (...) {
        field_.clear();  // a value that cannot be shown is written as an empty field
    }
    // Inside quotes each double quote is doubled: He said "hi" is written as "He said ""hi""".
    if (needs_quotes(field_, separator_)) {
        line_ += u'"';
        for (char16_t c : field_) {
            if (c == u'"') line_ += u'"';
            line_ += c;
        }
        line_ += u'"';
    } else {
        line_ += field_;
    }
    field_started_ = true;
}

void TXLSCSVSaver::end_line() {
    line_ += kLineEnd;
    field_started_ = false;
    // Flushing only at line ends means a piece never splits a line; a single line longer than the
    // threshold is flushed whole.
    if (line_.size() >= kWriteThreshold) flush_pending();
}

void TXLSCSVSaver::flush_pending() {
    if (line_.empty()) return;
    bytes_.clear();
    if (unicode_) {
        bytes_.reserve(line_.size() * 2);
        for (char16_t c : line_) {
            // Each code unit is written low byte first: u'A' (0x0041) gives 41 00.
            bytes_ += static_cast<char>(c & 0xFF);
            bytes_ += static_cast<char>(c >> 8);
        }
    } else {
        // ANSI code pages all extend ASCII, so plain ASCII text needs no conversion.
        bool ascii = true;
        // Only a code unit of 0x80 or above sends the text through the code page conversion.
        for (char16_t c : line_) {
            if (c >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            bytes_.reserve(line_.size());
            for (char16_t c : line_)
                bytes_ += static_cast<char>(c);
        } else {
            bytes_ = CodePage::from_utf16(line_, regional_settings().ansi_code_page);
        }
    }
    line_.clear();
    if (!stream_->write(bytes_.data(), static_cast<std::streamsize>(bytes_.size())))
        throw WriteFailed();
}

// The comma formats give the base writer and the tab formats TXLSTSVSaver, the Unicode codes with
// unicode set; any other code gives nullptr, which the caller must check.
std::unique_ptr<TXLSCSVSaver> make_text_saver(int format) {
    switch (format) {
        case text_format::kCsv:
            return std::make_unique<TXLSCSVSaver>(false);
        case text_format::kTabText:
            return std::make_unique<TXLSTSVSaver>(false);
        case text_format::kCsvUnicode:
            return std::make_unique<TXLSCSVSaver>(true);
        case text_format::kTabTextUnicode:
            return std::make_unique<TXLSTSVSaver>(true);
        default:
            return nullptr;
    }
}
