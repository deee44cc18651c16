#include "platform/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/regional_settings.h"

namespace CodePage {

namespace {

constexpr int kUtf16 = 1200;
constexpr int kUtf8 = 65001;
constexpr int kFallback = 1252;

std::string iconv_name(int code_page) {
    switch (code_page) {
        case kUtf16:
            return "UTF-16LE";
        case kUtf8:
            return "UTF-8";
        case 936:
            return "GBK";
        case 950:
            return "BIG5";
        case 20127:
            return "ASCII";
        case 20936:
            return "GB2312";
        case 54936:
            return "GB18030";
        case 10000:
        case 32768:
            return "MACINTOSH";
        case 10029:
            return "MAC-CENTRALEUROPE";
        default:
            if (code_page >= 28591 && code_page <= 28606)
                return "ISO-8859-" + std::to_string(code_page - 28590);
            return "CP" + std::to_string(code_page);
    }
}

// One open conversion descriptor per direction and thread, kept for the thread's life because
// opening one costs far more than a short conversion.
class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

Converter* converter(int to, int from) {
    thread_local std::map<std::pair<int, int>, std::unique_ptr<Converter>> cache;
    auto& slot = cache[{to, from}];
    if (!slot) slot = std::make_unique<Converter>(iconv_name(to), iconv_name(from));
    return slot->ok() ? slot.get() : nullptr;
}

int usable(int code_page) {
    return converter(kUtf16, code_page) ? code_page : kFallback;
}

// Converts with iconv; an input sequence the target cannot take is replaced by `replacement`
// (already in the target encoding) and the input moves on by `input_step` bytes.
std::string convert(std::string_view in, int to, int from, std::string_view replacement,
                    std::size_t input_step) {
    std::string out;
    Converter* c = converter(to, from);
    if (!c) return out;
    iconv(c->get(), nullptr, nullptr, nullptr, nullptr);
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    std::size_t used = 0;
    while (src_left > 0) {
        char* dst = out.data() + used;
        std::size_t dst_left = out.size() - used;
        std::size_t r = iconv(c->get(), &src, &src_left, &dst, &dst_left);
        used = out.size() - dst_left;
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // EILSEQ or EINVAL: an unmappable or broken sequence.
            std::size_t step = std::min(input_step, src_left);
            if (from == kUtf16 && step == 2 && src_left >= 4) {
                auto unit =
                    static_cast<unsigned char>(src[0]) | (static_cast<unsigned char>(src[1]) << 8);
                if (unit >= 0xD800 && unit <= 0xDBFF) step = 4;  // a whole surrogate pair
            }
            src += step;
            src_left -= step;
            if (out.size() - used < replacement.size())
                out.resize(out.size() * 2 + replacement.size());
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
        }
    }
    // Flush any shift state.
    for (;;) {
        char* dst = out.data() + used;
        std::size_t dst_left = out.size() - used;
        std::size_t r = iconv(c->get(), nullptr, nullptr, &dst, &dst_left);
        used = out.size() - dst_left;
        if (r != static_cast<std::size_t>(-1) || errno != E2BIG) break;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

bool is_ascii(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool is_ascii(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

std::u16string from_utf16le_bytes(const std::string& bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string to_utf16le_bytes(std::u16string_view text) {
    std::string out(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<char>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return out;
}

const std::string_view kQuestionUtf16("?\0", 2);

// UTF-16 to a single- or double-byte Windows code page without an iconv call for every text:
// the bytes of each code unit come from a table, filled 256 units at a time by one conversion
// whose output is split at the code page's lead bytes (unit by unit when it does not split so).
// It answers exactly as the conversion does, unmappable units becoming "?"; surrogates are left
// to the caller.
class NarrowTable {
public:
    explicit NarrowTable(int code_page) : code_page_(code_page) {}

    // The code pages whose characters take one or two bytes each.
    static bool covers(int code_page) {
        switch (code_page) {
            case 932:
            case 936:
            case 949:
            case 950:
                return is_supported(code_page);
            default:
                return code_page >= 1250 && code_page <= 1258 && is_supported(code_page);
        }
    }

    // Appends the bytes of a unit that is no surrogate; false (nothing appended) when the
    // unit's page holds a character of more than two bytes.
    bool append(std::string& out, char16_t unit) {
        std::unique_ptr<Page>& page = pages_[unit >> 8];
        if (!page) page = make_page(static_cast<char16_t>(unit & 0xFF00));
        if (!page) return false;
        const std::uint16_t bytes = (*page)[unit & 0xFF];
        if (bytes > 0xFF) out += static_cast<char>(bytes >> 8);
        out += static_cast<char>(bytes & 0xFF);
        return true;
    }

private:
    // A unit's bytes: one byte as its value, two as first × 256 + second (the first byte of a
    // two-byte character is a lead byte, so this is at least 0x8100).
    using Page = std::array<std::uint16_t, 256>;

    std::unique_ptr<Page> make_page(char16_t first) const {
        std::u16string units(256, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(first + i);
        auto page = std::make_unique<Page>();
        const std::string bytes = convert(to_utf16le_bytes(units), code_page_, kUtf16, "?", 2);
        std::size_t at = 0;
        std::size_t i = 0;
        for (; i < units.size() && at < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[at]);
            const std::size_t width = is_lead_byte(b, code_page_) ? 2 : 1;
            if (at + width > bytes.size()) break;
            (*page)[i] =
                width == 2
                    ? static_cast<std::uint16_t>(b << 8 | static_cast<unsigned char>(bytes[at + 1]))
                    : b;
            at += width;
        }
        if (i == units.size() && at == bytes.size()) return page;
        for (i = 0; i < units.size(); ++i) {
            const std::string one =
                convert(to_utf16le_bytes(std::u16string_view(units).substr(i, 1)), code_page_,
                        kUtf16, "?", 2);
            if (one.empty() || one.size() > 2) return nullptr;
            (*page)[i] = one.size() == 2
                             ? static_cast<std::uint16_t>(static_cast<unsigned char>(one[0]) << 8 |
                                                          static_cast<unsigned char>(one[1]))
                             : static_cast<unsigned char>(one[0]);
        }
        return page;
    }

    int code_page_;
    std::array<std::unique_ptr<Page>, 256> pages_;
};

NarrowTable* narrow_table(int code_page) {
    thread_local std::map<int, std::unique_ptr<NarrowTable>> tables;
    auto& slot = tables[code_page];
    if (!slot) slot = std::make_unique<NarrowTable>(code_page);
    return slot.get();
}

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// The table's conversion: surrogates become "?" as in the conversion, where a high surrogate
// takes the unit after it along.
bool from_utf16_by_table(std::u16string_view text, int code_page, std::string& out) {
    NarrowTable* table = narrow_table(code_page);
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (is_surrogate(unit)) {
            out += '?';
            if (is_high_surrogate(unit) && i + 1 < text.size()) ++i;
        } else if (!table->append(out, unit)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_supported(int code_page) {
    return converter(kUtf16, code_page) != nullptr;
}

std::u16string to_utf16(std::string_view bytes, int code_page) {
    if (is_ascii(bytes) && code_page != kUtf16) return std::u16string(bytes.begin(), bytes.end());
    return from_utf16le_bytes(convert(bytes, kUtf16, usable(code_page), kQuestionUtf16, 1));
}

std::string from_utf16(std::u16string_view text, int code_page) {
    if (is_ascii(text) && code_page != kUtf16) return std::string(text.begin(), text.end());
    if (NarrowTable::covers(code_page)) {
        std::string out;
        if (from_utf16_by_table(text, code_page, out)) return out;
    }
    return convert(to_utf16le_bytes(text), usable(code_page), kUtf16, "?", 2);
}

void from_utf16(std::u16string_view text, int code_page, std::string& out) {
    // ASCII is the same in every ANSI code page: copied unit by unit, in one pass.
    out.resize(text.size());
    if (code_page != kUtf16) {
        std::size_t i = 0;
        while (i < text.size() && text[i] < 0x80) {
            out[i] = static_cast<char>(text[i]);
            ++i;
        }
        if (i == text.size()) return;
    }
    out.clear();
    if (NarrowTable::covers(code_page) && from_utf16_by_table(text, code_page, out)) return;
    out = convert(to_utf16le_bytes(text), usable(code_page), kUtf16, "?", 2);
}

bool is_lead_byte(unsigned char byte, int code_page) {
    switch (code_page) {
        case 932:
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case 936:
        case 949:
        case 950:
        case 54936:
            return byte >= 0x81 && byte <= 0xFE;
        default:
            return false;
    }
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    return to_utf16(utf8, kUtf8);
}

std::string utf16_to_utf8(std::u16string_view text) {
    return from_utf16(text, kUtf8);
}

std::string to_utf8(std::string_view bytes, int code_page) {
    if (is_ascii(bytes) || code_page == kUtf8) return std::string(bytes);
    return convert(bytes, kUtf8, usable(code_page), "?", 1);
}

std::string from_utf8(std::string_view utf8, int code_page) {
    if (is_ascii(utf8) || code_page == kUtf8) return std::string(utf8);
    return from_utf16(utf8_to_utf16(utf8), code_page);
}

std::string ansi_to_oem(std::string_view bytes) {
    const RegionalSettings& rs = regional_settings();
    if (rs.ansi_code_page == rs.oem_code_page || is_ascii(bytes)) return std::string(bytes);
    return from_utf16(to_utf16(bytes, rs.ansi_code_page), rs.oem_code_page);
}

std::string oem_to_ansi(std::string_view bytes) {
    const RegionalSettings& rs = regional_settings();
    if (rs.ansi_code_page == rs.oem_code_page || is_ascii(bytes)) return std::string(bytes);
    return from_utf16(to_utf16(bytes, rs.oem_code_page), rs.ansi_code_page);
}

}  // namespace CodePage
