/*
 * Reads one BIFF string from a byte buffer. The string is a one- or two-byte character count, an
 * optional option byte, then either UTF-16LE characters (option bit 0 set) or 8-bit text converted
 * from a code page. The caller's offset moves past what was consumed, so a record handler can read
 * several strings in a row.
 */
#include "biff/biff_string.h"

#include <algorithm>

#include "biff/xls_blob.h"
#include "platform/byte_reader.h"
#include "platform/code_page.h"

std::u16string ReadBiffString(std::span<const std::uint8_t> bytes, std::size_t& offset,
                              bool short_length, bool has_flags) {
    // Without a code page argument, 8-bit text is converted from code page 1252.
    return ReadBiffString(bytes, offset, short_length, has_flags, 1252);
}

std::u16string ReadBiffString(std::span<const std::uint8_t> bytes, std::size_t& offset,
                              bool short_length, bool has_flags, int code_page) {
    ByteReader in(bytes);
    // A start offset past the buffer returns empty text and leaves the offset unchanged.
    if (!in.seek(offset)) return {};
    std::size_t count = 0;
    std::uint8_t short_count = 0, options = 0;
    std::uint16_t long_count = 0;
    bool header = short_length ? in.u8(short_count) : in.u16(long_count);
    if (header && has_flags) header = in.u8(options);
    // A cut-off header moves the offset to the buffer end, so later reads in the same record find
    // nothing.
    if (!header) {
        offset = bytes.size();
        return {};
    }
    count = short_length ? short_count : long_count;
    std::u16string text;
    std::span<const std::uint8_t> chars;
    if (options & 0x01) {
        // The count is clamped to the whole characters left: a count of 10 with 7 bytes remaining
        // reads 3 characters.
        count = std::min(count, in.remaining() / 2);
        in.bytes(count * 2, chars);
        text.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            text.push_back(le::get_u16(chars, i * 2));
    } else {
        count = std::min(count, in.remaining());
        in.bytes(count, chars);
        text = CodePage::to_utf16(std::string(chars.begin(), chars.end()), code_page);
    }
    // The offset counts every character read, even those dropped by the NUL cut below.
    offset = in.position();
    std::size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    return text;
}

std::u16string ReadBiffString(const TXLSBlob& blob, std::size_t& offset, bool short_length,
                              bool has_flags) {
    return ReadBiffString(blob.bytes(), offset, short_length, has_flags);
}
