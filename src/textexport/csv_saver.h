// Delimited text writer: a block of cell values (a variant array or a single value) as
// comma-separated or tab-separated lines, in the ANSI code page or as UTF-16 with a byte-order
// mark.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/variant.h"

// Comma-separated text; the base of the tab-separated writer.
class TXLSCSVSaver {
public:
    // Comma-separated, ANSI.
    TXLSCSVSaver();
    // Comma-separated, UTF-16 little-endian with a byte-order mark when `unicode` is set.
    explicit TXLSCSVSaver(bool unicode);
    virtual ~TXLSCSVSaver() = default;
    TXLSCSVSaver(const TXLSCSVSaver&) = delete;
    TXLSCSVSaver& operator=(const TXLSCSVSaver&) = delete;

    // Writes the values into the file named in UTF-16, which is replaced only once all of them
    // are written (platform/file_access.h). kOk, or kWriteFailed on any failure
    // (textexport/result_codes.h); the file then holds what it held before.
    int SaveToFile(const std::u16string& file_name, const Variant& values);
    // Writes the values into the caller's stream, which stays open. kOk, or kWriteFailed on any
    // failure, including a stream that refuses bytes.
    int SaveToStream(std::ostream& stream, const Variant& values);

    // Hands over the lines of a text a block at a time: fills `block` with the next rows of
    // values (a two-dimensional array, or a single value for one line of one field); false
    // when there are no more. A long text need not stand in memory as a whole this way.
    using RowBlocks = std::function<bool(Variant& block)>;
    // The same two writes, of the rows the blocks hand over, one after the other.
    int SaveToFile(const std::u16string& file_name, const RowBlocks& blocks);
    int SaveToStream(std::ostream& stream, const RowBlocks& blocks);

    char16_t separator() const { return separator_; }
    bool unicode() const { return unicode_; }

protected:
    TXLSCSVSaver(char16_t separator, bool unicode);

private:
    // The writes of the values or of the blocks, whichever is given.
    int save_to_file(const std::u16string& file_name, const Variant* values,
                     const RowBlocks* blocks);
    int save_to_stream(std::ostream& stream, const Variant* values, const RowBlocks* blocks);
    void write_values(const Variant& values);
    void write_byte_order_mark();
    void write_rows(const Variant& values);
    void put_field(const Variant& value);
    void end_line();
    void flush_pending();

    char16_t separator_;
    bool unicode_;
    std::u16string line_;   // finished lines not yet written, then the line being built
    std::u16string field_;  // scratch for the text of one field
    bool field_started_ = false;
    std::ostream* stream_ = nullptr;  // set only while writing
    std::string bytes_;               // encoding buffer
};

// Tab-separated text; differs from the comma writer only in its separator.
class TXLSTSVSaver : public TXLSCSVSaver {
public:
    explicit TXLSTSVSaver(bool unicode);
};

// The writer for a text save format of text_formats.h (comma or tab, ANSI or Unicode); nullptr
// for any other code.
std::unique_ptr<TXLSCSVSaver> make_text_saver(int format);
