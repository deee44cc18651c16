// Reading BIFF formula tokens: reverse Polish token bytes onto a stack of syntax tree nodes, and
// the array constants stored after the tokens. Every read is bounds-checked; a token that runs
// past the record's bytes fails the formula.
#include <algorithm>
#include <exception>

#include "formula/biff_tokens.h"
#include "formula/function_table.h"
#include "formula/parser.h"
#include "platform/byte_reader.h"
#include "platform/code_page.h"
#include "workbook/extern_sheets.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

// Memory functions nest their own token runs; deeper nesting than this is no real formula.
constexpr int kMaxNesting = 32;
// Array constants: more values than a sheet has cells is a damaged record.
constexpr std::size_t kMaxArrayValues = 256 * 65536;

// A node of the given kind with every other field left at its default; callers fill in type,
// number, range or function as their token needs.
TXLSSyntaxItem node_of(NodeKind kind) {
    TXLSSyntaxItem item;
    item.kind = kind;
    return item;
}

// Maps the binary operator tokens 0x03 to 0x0E to their node kinds; every other byte, token 0x10
// included, yields Union, so callers pass only operator tokens.
NodeKind binary_kind(std::uint8_t token) {
    switch (token) {
        case 0x03:
            return NodeKind::Add;
        case 0x04:
            return NodeKind::Subtract;
        case 0x05:
            return NodeKind::Multiply;
        case 0x06:
            return NodeKind::Divide;
        case 0x07:
            return NodeKind::Power;
        case 0x08:
            return NodeKind::Concatenate;
        case 0x09:
            return NodeKind::Less;
        case 0x0A:
            return NodeKind::LessEqual;
        case 0x0B:
            return NodeKind::Equal;
        case 0x0C:
            return NodeKind::GreaterEqual;
        case 0x0D:
            return NodeKind::Greater;
        case 0x0E:
            return NodeKind::NotEqual;
        default:
            return NodeKind::Union;
    }
}

// Turns one formula's tokens into nodes of a shared SyntaxTreeBuilder, recording a height for each
// node so that no tree taller than TXLSSyntax::kMaxHeight is built. One reader also decodes the
// nested runs of memory functions, and its array counter keeps growing across them, so every array
// constant of a formula gets its own index.
class TokenReader {
public:
    // Holds references only: the workbook, numbering and builder must outlive the reader.
    TokenReader(TXLSWorkbook& workbook, bool biff8, const TokenNumbering& numbering,
                SyntaxTreeBuilder& builder)
        : workbook_(workbook), biff8_(biff8), numbering_(numbering), builder_(builder) {}

    // Decodes the tokens from the reader's position until `length` bytes are consumed: the
    // one node left, or -1.
    int run(ByteReader& in, std::size_t length, int depth) {
        // Each run has its own operand stack, so a nested run started by memory_function cannot
        // take operands of the outer one.
        std::vector<int> stack;
        const std::size_t start = in.position();
        // The length is checked only between tokens: a token that crosses it is still read whole,
        // and one that runs past the blob fails through the reader's bounds check.
        while (in.position() - start < length) {
            if (!token(in, stack, depth)) return -1;
        }
        // A well-formed run leaves exactly one node; an empty run, or leftover operands such as
        // two numbers with no operator, gives -1.
        return stack.size() == 1 ? stack.front() : -1;
    }

    // The number of array constant tokens read so far, which is also the index the next one
    // receives.
    int array_tokens() const { return arrays_; }

private:
    // Reads one token byte and dispatches on it: operators and fixed-size constants first, then
    // the classed tokens 0x20 to 0x7F by their low five bits. A false result, from an unknown byte
    // or a short read, makes run fail the whole formula.
    bool token(ByteReader& in, std::vector<int>& stack, int depth) {
        std::uint8_t t = 0;
        if (!in.u8(t)) return false;
        // Example: byte 0x05 pops two operands into a Multiply node, while 0x10 falls to
        // binary_kind's default and becomes Union.
        if ((t >= 0x03 && t <= 0x0E) || t == 0x10) return operation(binary_kind(t), 2, stack);
        switch (t) {
            case 0x12:
                return operation(NodeKind::UnaryPlus, 1, stack);
            case 0x13:
                return operation(NodeKind::UnaryMinus, 1, stack);
            case 0x14:
                return operation(NodeKind::Percent, 1, stack);
            case 0x15:
                return operation(NodeKind::Parentheses, 1, stack);
            case 0x17:
                return string(in, stack);
            case 0x19:
                return attribute(in, stack);
            case 0x1D: {
                std::uint8_t b = 0;
                if (!in.u8(b)) return false;
                TXLSSyntaxItem item = node_of(NodeKind::Boolean);
                // Any nonzero byte counts as true; the node's type carries the boolean as 0 or 1.
                item.type = b != 0 ? 1 : 0;
                return push(item, stack);
            }
            case 0x1E: {
                std::uint16_t v = 0;
                if (!in.u16(v)) return false;
                TXLSSyntaxItem item = node_of(NodeKind::Number);
                // The 16-bit unsigned form and the 8-byte double form both become a Number node,
                // so 0x1E holding 7 and 0x1F holding 7.0 give the same node.
                item.number = v;
                return push(item, stack);
            }
            case 0x1F: {
                double v = 0;
                if (!in.f64(v)) return false;
                TXLSSyntaxItem item = node_of(NodeKind::Number);
                item.number = v;
                return push(item, stack);
            }
            default:
                break;
        }
        // The remaining bytes below 0x20, such as 0x0F, 0x11 or 0x16, and every byte above 0x7F
        // are unknown and fail the formula.
        if (t < 0x20 || t > 0x7F) return false;
        // Classed tokens: the reference, value and array forms share the low five bits.
        switch (t & 0x1F) {
            // The seven bytes are skipped unread; the node's type holds this constant's 0-based
            // position among the formula's array tokens, the same order in which read_arrays
            // appends the arrays.
            case 0x00: {  // array constant; its values follow the tokens
                if (!in.skip(7)) return false;
                TXLSSyntaxItem item = node_of(NodeKind::ArrayConstant);
                item.type = arrays_++;
                return push(item, stack);
            }
            case 0x01:
                return fixed_call(in, stack);
            case 0x02:
                return variable_call(in, stack);
            case 0x03:
                return name(in, stack);
            case 0x04:
            case 0x0C:
                // Bit 0x08 marks the relative forms, so the low bits 0x0C and 0x0D give
                // relative=true and corner then reads signed offsets.
                return reference(in, stack, false, (t & 0x08) != 0, false);
            case 0x05:
            case 0x0D:
                return reference(in, stack, true, (t & 0x08) != 0, false);
            case 0x0A:
                return deleted(in, stack, false, false);
            case 0x0B:
                return deleted(in, stack, true, false);
            case 0x09:
                // The depth is passed on so that nested memory functions stay bounded by
                // kMaxNesting.
                return memory_function(in, stack, depth);
            case 0x19:
                return external_name(in, stack);
            case 0x1A:
                // The 3-D forms take their sheet from sheet_part and are never treated as relative
                // here.
                return reference(in, stack, false, false, true);
            case 0x1B:
                return reference(in, stack, true, false, true);
            case 0x1C:
                return deleted(in, stack, false, true);
            case 0x1D:
                return deleted(in, stack, true, true);
            default:
                return false;
        }
    }

    // Adds a node `height` levels high; trees higher than the compiler builds are refused, so
    // that every walk over them stays shallow.
    int add(const TXLSSyntaxItem& item, int height, std::u16string_view text = {}) {
        // A node taller than the limit is refused with -1 before the builder sees it, so nothing
        // is added for it.
        if (height > TXLSSyntax::kMaxHeight) return -1;
        const int node = builder_.Add(item, text);
        // heights_ is indexed by the builder's node number and grown to reach it.
        heights_.resize(static_cast<std::size_t>(node) + 1);
        heights_[static_cast<std::size_t>(node)] = height;
        return node;
    }
    int height(int node) const { return heights_[static_cast<std::size_t>(node)]; }

    // Leaf nodes have height 1; text is only passed for String nodes.
    bool push(const TXLSSyntaxItem& item, std::vector<int>& stack, std::u16string_view text = {}) {
        const int node = add(item, 1, text);
        if (node < 0) return false;
        stack.push_back(node);
        return true;
    }

    // A node whose `count` children are the top of the stack, the deepest first.
    bool adopt(const TXLSSyntaxItem& item, int count, std::vector<int>& stack) {
        // Too few operands, as with a lone Add token, fails instead of reading below the stack.
        if (stack.size() < static_cast<std::size_t>(count)) return false;
        const std::size_t first = stack.size() - static_cast<std::size_t>(count);
        // Example: joining a Number of height 1 and a Multiply of height 2 gives a node of height
        // 3.
        int tallest = 0;
        for (std::size_t i = first; i < stack.size(); ++i)
            tallest = std::max(tallest, height(stack[i]));
        const int node = add(item, tallest + 1);
        if (node < 0) return false;
        // The children are handed over in stack order, deepest first, before the stack drops them
        // and the new node takes their place.
        builder_.Adopt(node, stack.data() + first, count);
        stack.resize(first);
        stack.push_back(node);
        return true;
    }

    bool operation(NodeKind kind, int count, std::vector<int>& stack) {
        return adopt(node_of(kind), count, stack);
    }

    // A string constant: a one-byte character count, then in BIFF8 an options byte whose bit 0x01
    // selects two-byte characters.
    bool string(ByteReader& in, std::vector<int>& stack) {
        std::uint8_t count = 0;
        if (!in.u8(count)) return false;
        std::uint8_t options = 0;
        if (biff8_ && !in.u8(options)) return false;
        std::u16string text;
        // Before BIFF8 options stays 0, so two-byte characters are read only for BIFF8 strings
        // with that bit set.
        if (options & 0x01) {
            text.resize(count);
            for (auto& c : text) {
                std::uint16_t v = 0;
                if (!in.u16(v)) return false;
                c = static_cast<char16_t>(v);
            }
        } else {
            std::span<const std::uint8_t> bytes;
            if (!in.bytes(count, bytes)) return false;
            // Each byte widens to one UTF-16 unit here; the code page is used only for strings
            // older than BIFF8.
            if (biff8_) {
                text.assign(bytes.begin(), bytes.end());  // compressed UTF-16
            } else {
                text = CodePage::to_utf16(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    numbering_.code_page);
            }
        }
        return push(node_of(NodeKind::String), stack, text);
    }

    // An options byte and a 16-bit value. Bit 0x10 wraps the top operand in function number 4; bit
    // 0x04 skips value + 1 two-byte words, so value 3 skips 8 bytes; any other option leaves the
    // stack unchanged.
    bool attribute(ByteReader& in, std::vector<int>& stack) {
        std::uint8_t options = 0;
        std::uint16_t value = 0;
        if (!in.u8(options) || !in.u16(value)) return false;
        if (options & 0x10) {  // SUM of the one operand on the stack
            const FunctionRegistration* sum = THashFunc::Instance().FindNumber(4);
            TXLSSyntaxItem item = node_of(NodeKind::Function);
            item.type = 4;
            item.function = sum;
            return adopt(item, 1, stack);
        }
        if (options & 0x04) return in.skip(2 * (static_cast<std::size_t>(value) + 1));
        return true;
    }

    // Wraps the top count operands in a Function node whose type is the function number.
    bool call(int number, int count, const FunctionRegistration* function,
              std::vector<int>& stack) {
        TXLSSyntaxItem item = node_of(NodeKind::Function);
        item.type = number;
        item.function = function;
        return adopt(item, count, stack);
    }

    // The argument count comes from the registry, so an unknown number, or one registered with
    // kVariableCount, fails the formula.
    bool fixed_call(ByteReader& in, std::vector<int>& stack) {
        std::uint16_t number = 0;
        if (!in.u16(number)) return false;
        const FunctionRegistration* f = THashFunc::Instance().FindNumber(number);
        if (!f || f->count == kVariableCount) return false;
        return call(number, f->count, f, stack);
    }

    // The call carries its own count, of which only the low seven bits are used; a number missing
    // from the registry still builds a node with whatever FindNumber returns.
    bool variable_call(ByteReader& in, std::vector<int>& stack) {
        std::uint8_t count = 0;
        std::uint16_t number = 0;
        if (!in.u8(count) || !in.u16(number)) return false;
        // The high bits mark a prompt and a command equivalent; neither changes the call.
        const int n = number & 0x7FFF;
        // Example: count byte 0x83 and number 0x8004 give a call of function 4 with 3 operands.
        return call(n, count & 0x7F, THashFunc::Instance().FindNumber(n), stack);
    }

    // Maps a file's 1-based name number through numbering_.names; with an empty table the number
    // is used as is, and one out of range gives 0. Example: names {5, 9} turn 2 into 9 and 3 into
    // 0.
    int model_name(int file_number) const {
        if (numbering_.names.empty()) return file_number;
        if (file_number < 1 || static_cast<std::size_t>(file_number) > numbering_.names.size())
            return 0;
        return numbering_.names[static_cast<std::size_t>(file_number - 1)];
    }

    // The name number is followed by filler bytes that are skipped: 2 in BIFF8, 12 before it.
    bool name(ByteReader& in, std::vector<int>& stack) {
        std::uint16_t number = 0;
        if (!in.u16(number) || !in.skip(biff8_ ? 2 : 12)) return false;
        TXLSSyntaxItem item = node_of(NodeKind::Name);
        item.type = model_name(number);
        return push(item, stack);
    }

    // In BIFF8 the name is found through an external-sheet entry; the 0-based index read is stored
    // as xti + 1, and an index with no entry fails.
    bool external_name(ByteReader& in, std::vector<int>& stack) {
        TXLSSyntaxItem item = node_of(NodeKind::Name);
        std::uint16_t number = 0;
        if (biff8_) {
            std::uint16_t xti = 0;
            if (!in.u16(xti) || !in.u16(number) || !in.skip(2)) return false;
            if (!workbook_.ExternSheets().Item(xti + 1)) return false;
            item.range.extern_index = xti + 1;
            item.type = number;
            return push(item, stack);
        }
        std::int16_t index = 0;
        if (!in.i16(index) || !in.skip(8) || !in.u16(number) || !in.skip(12)) return false;
        // Non-negative indexes are refused, so only the negative form reaches model_name.
        if (index >= 0) return false;
        // BIFF5 names an own workbook name through its NAME record.
        item.type = model_name(number);
        return push(item, stack);
    }

    // The sheet part of a 3-D token: the external-sheet table's entry, or 0 on failure.
    int sheet_part(ByteReader& in) {
        // BIFF8 tokens hold a 0-based index into the external-sheet table; the result is 1-based
        // so that 0 can mean failure, e.g. xti 0 returns 1 when Item(1) exists.
        if (biff8_) {
            std::uint16_t xti = 0;
            if (!in.u16(xti)) return 0;
            return workbook_.ExternSheets().Item(xti + 1) ? xti + 1 : 0;
        }
        // Older tokens give an index and first and last BOUNDSHEET positions; a positive index or
        // 0xFFFF in either position fails, and the sheet pair becomes the workbook's
        // self-reference entry for those sheet ids.
        std::int16_t index = 0;
        std::uint16_t first = 0, last = 0;
        if (!in.i16(index) || !in.skip(8) || !in.u16(first) || !in.u16(last)) return 0;
        if (index > 0 || first == 0xFFFF || last == 0xFFFF) return 0;
        const int first_id = sheet_id(first), last_id = sheet_id(last);
        if (first_id <= 0 || last_id <= 0) return 0;
        return workbook_.ExternSheets().SelfEntry(first_id, last_id);
    }

    // The sheet id of a 0-based BOUNDSHEET position.
    int sheet_id(int position) const {
        // A sheet_ids table in the numbering wins over the workbook; without one, the worksheet at
        // position + 1 is asked for its id. An out-of-range position yields 0, which sheet_part
        // treats as failure.
        if (!numbering_.sheet_ids.empty()) {
            if (static_cast<std::size_t>(position) >= numbering_.sheet_ids.size()) return 0;
            return numbering_.sheet_ids[static_cast<std::size_t>(position)];
        }
        IXLSWorksheet* sheet = workbook_.Worksheets().Item(position + 1);
        return sheet ? sheet->SheetId() : 0;
    }

    // One corner's row and column parts: BIFF8 row word then column word (flags in the column
    // word), BIFF5 row word (flags in it) then column byte. Reads the rows of both corners of an
    // area before the columns, so the caller passes the words it has read.
    static void corner(std::uint16_t row_word, std::uint16_t col_word, bool biff8, bool relative,
                       std::int32_t& row, std::int32_t& col, bool& row_absolute,
                       bool& col_absolute) {
        // A clear bit means absolute: 0x8000 for the row and 0x4000 for the column, both taken
        // from the column word in BIFF8 and from the row word before it.
        const std::uint16_t flags = biff8 ? col_word : row_word;
        row_absolute = (flags & 0x8000) == 0;
        col_absolute = (flags & 0x4000) == 0;
        if (biff8) {
            row = row_word;
            col = col_word & 0xFF;
            // Only a relative token with a relative row reads the row as a signed offset, so row
            // word 0xFFFF gives -1 rather than 65535.
            if (relative && !row_absolute) row = static_cast<std::int16_t>(row_word);
        } else {
            row = row_word & 0x3FFF;
            col = col_word & 0xFF;
            // Before BIFF8 the row has 14 bits, and a relative row with bit 0x2000 set is
            // negative: 0x3FFF becomes -1.
            if (relative && !row_absolute && (row & 0x2000)) row -= 0x4000;
        }
        // A relative column is a signed byte, so 0xFE becomes -2.
        if (relative && !col_absolute) col = static_cast<std::int8_t>(col_word & 0xFF);
    }

    bool reference(ByteReader& in, std::vector<int>& stack, bool area, bool relative, bool sheet) {
        TXLSSyntaxItem item = node_of(NodeKind::Reference);
        TXLSRangeItem& r = item.range;
        if (sheet) {
            r.extern_index = sheet_part(in);
            if (r.extern_index == 0) return false;
        }
        // All row words come before all column parts, so an area reads row1, row2, col1, col2 and
        // a single cell reads one of each.
        std::uint16_t rows[2] = {0, 0}, cols[2] = {0, 0};
        const int corners = area ? 2 : 1;
        for (int i = 0; i < corners; ++i)
            if (!in.u16(rows[i])) return false;
        for (int i = 0; i < corners; ++i) {
            if (biff8_) {
                // BIFF8 columns are words that carry the flags; older columns are one byte, their
                // flags being in the row word.
                if (!in.u16(cols[i])) return false;
            } else {
                std::uint8_t c = 0;
                if (!in.u8(c)) return false;
                cols[i] = c;
            }
        }
        // A single cell is stored as an area whose two corners are equal.
        if (!area) {
            rows[1] = rows[0];
            cols[1] = cols[0];
        }
        corner(rows[0], cols[0], biff8_, relative, r.first_row, r.first_col, r.first_row_absolute,
               r.first_col_absolute);
        corner(rows[1], cols[1], biff8_, relative, r.last_row, r.last_col, r.last_row_absolute,
               r.last_col_absolute);
        r.relative = relative;
        r.form = sheet ? (area ? RangeForm::SheetArea : RangeForm::SheetCell)
                       : (area ? RangeForm::Area : RangeForm::Cell);
        return push(item, stack);
    }

    bool deleted(ByteReader& in, std::vector<int>& stack, bool area, bool sheet) {
        TXLSSyntaxItem item = node_of(NodeKind::Reference);
        TXLSRangeItem& r = item.range;
        if (sheet) {
            r.extern_index = sheet_part(in);
            if (r.extern_index == 0) return false;
        }
        // A deleted reference keeps only its sheet part: its cell bytes are skipped, 4 or 8 in
        // BIFF8 and 3 or 6 before, while rows and columns stay at their defaults and every corner
        // is marked absolute.
        if (!in.skip(biff8_ ? (area ? 8 : 4) : (area ? 6 : 3))) return false;
        r.first_row_absolute = r.first_col_absolute = true;
        r.last_row_absolute = r.last_col_absolute = true;
        r.form = sheet ? (area ? RangeForm::DeletedSheetArea : RangeForm::DeletedSheetCell)
                       : (area ? RangeForm::DeletedArea : RangeForm::DeletedCell);
        return push(item, stack);
    }

    bool memory_function(ByteReader& in, std::vector<int>& stack, int depth) {
        std::uint16_t size = 0;
        // The nested tokens of size bytes follow at once and are decoded by a fresh run one level
        // deeper; depth is checked after the size is read, so a run already 32 levels deep fails.
        if (!in.u16(size) || depth >= kMaxNesting) return false;
        // A size of 0 gives a MemoryFunction leaf with no child.
        if (size == 0) return push(node_of(NodeKind::MemoryFunction), stack);
        const int child = run(in, size, depth + 1);
        if (child < 0) return false;
        // The child is pushed onto this stack only so that adopt can take it, which makes the
        // MemoryFunction one level taller than it.
        stack.push_back(child);
        return adopt(node_of(NodeKind::MemoryFunction), 1, stack);
    }

    TXLSWorkbook& workbook_;
    bool biff8_;
    const TokenNumbering& numbering_;
    SyntaxTreeBuilder& builder_;
    // Counts ArrayConstant tokens across nested runs as well.
    int arrays_ = 0;
    std::vector<int> heights_;  // by node index
};

// The array constants after the tokens, one array after another until the bytes end; false
// when an array is cut short.
bool read_arrays(ByteReader& in, bool biff8, int code_page, TXLSFormulatArrays& arrays) {
    // Arrays are read until the blob ends; the number of ArrayConstant tokens is not consulted.
    while (!in.at_end()) {
        std::uint8_t cols_byte = 0;
        std::uint16_t rows_word = 0;
        if (!in.u8(cols_byte) || !in.u16(rows_word)) return false;
        TXLSFormulatArray array;
        // BIFF8 stores columns and rows less one, while older versions store them as is, with a
        // column byte of 0 meaning 256. Example: BIFF8 bytes 2 and 1 give 3 columns by 2 rows, so
        // 6 values.
        array.cols = biff8 ? cols_byte + 1 : (cols_byte == 0 ? 256 : cols_byte);
        array.rows = biff8 ? rows_word + 1 : rows_word;
        const std::size_t count =
            static_cast<std::size_t>(array.cols) * static_cast<std::size_t>(array.rows);
        // Each value takes at least 9 bytes: a count beyond the bytes left is a damaged record.
        if (count > kMaxArrayValues || count > in.remaining() / 9 + 1) return false;
        array.items.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            TXLSFormulatArrayItem item;
            // Each value starts with a kind byte: 0 skips 8 bytes and is null, 1 is a double, 2 a
            // string, 4 a boolean and 16 an error code taken from the first of 8 bytes.
            if (!in.u8(item.kind)) return false;
            switch (item.kind) {
                case 0:
                    if (!in.skip(8)) return false;
                    item.value = Variant::null();
                    break;
                case 1: {
                    double v = 0;
                    if (!in.f64(v)) return false;
                    item.value = Variant(v);
                    break;
                }
                case 2: {
                    std::u16string text;
                    if (biff8) {
                        std::uint16_t n = 0;
                        std::uint8_t options = 0;
                        if (!in.u16(n) || !in.u8(options)) return false;
                        text.resize(n);
                        for (auto& c : text) {
                            // The options bit sets the width of every character: two-byte units
                            // when set, single bytes widened otherwise.
                            if (options & 0x01) {
                                std::uint16_t v = 0;
                                if (!in.u16(v)) return false;
                                c = static_cast<char16_t>(v);
                            } else {
                                std::uint8_t v = 0;
                                if (!in.u8(v)) return false;
                                c = v;
                            }
                        }
                    } else {
                        // Before BIFF8 a one-byte length precedes bytes in the workbook's code
                        // page.
                        std::uint8_t n = 0;
                        std::span<const std::uint8_t> bytes;
                        if (!in.u8(n) || !in.bytes(n, bytes)) return false;
                        text = CodePage::to_utf16(
                            std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                             bytes.size()),
                            code_page);
                    }
                    item.value = Variant(text);
                    break;
                }
                case 4:
                case 16: {
                    std::span<const std::uint8_t> bytes;
                    if (!in.bytes(8, bytes)) return false;
                    // A boolean is true only when its first byte is 1; an error keeps its first
                    // byte as the code.
                    item.value = item.kind == 4 ? Variant(bytes[0] == 1)
                                                : Variant::error(static_cast<int>(bytes[0]));
                    break;
                }
                default:
                    break;  // an unknown kind reads nothing more
            }
            array.items.push_back(std::move(item));
        }
        arrays.push_back(std::move(array));
    }
    return true;
}

// Positions a reader at offset, decodes length bytes of tokens into one tree, then, when
// with_arrays is set and bytes remain, reads the array constants that follow. Returns null when
// the tokens do not reduce to a single node.
std::unique_ptr<TXLSCompiledFormula> decode(TXLSWorkbook& workbook,
                                            std::span<const std::uint8_t> blob, std::size_t offset,
                                            std::uint16_t version, std::size_t length,
                                            bool with_arrays, const TokenNumbering& numbering) {
    // Versions at or above kTokenVersionBiff8 use the BIFF8 layouts throughout the reader.
    const bool biff8 = version >= kTokenVersionBiff8;
    ByteReader in(blob);
    if (!in.seek(offset)) return nullptr;
    SyntaxTreeBuilder builder;
    TokenReader reader(workbook, biff8, numbering, builder);
    const int root = reader.run(in, length, 0);
    if (root < 0) return nullptr;
    auto formula = std::make_unique<TXLSCompiledFormula>();
    formula->tree = builder.Build(root);
    // The reader now stands just past the tokens, so everything the blob holds from there on is
    // read as array data.
    if (with_arrays && !in.at_end()) {
        auto arrays = std::make_shared<TXLSFormulatArrays>();
        // Array constants that do not read leave the formula without them; its tokens stand.
        if (read_arrays(in, biff8, numbering.code_page, *arrays) && !arrays->empty())
            formula->arrays = std::move(arrays);
    }
    return formula;
}

}  // namespace

// A formula whose 16-bit token length sits at offset, with the tokens after it and any array
// constants following to the end of the blob. Fewer than 2 bytes at offset, a failed decode or any
// std::exception gives null.
std::unique_ptr<TXLSCompiledFormula> TXLSFormulaTokens::DecodeFormula(
    std::span<const std::uint8_t> blob, std::size_t offset, std::uint16_t version,
    const TokenNumbering& numbering) {
    try {
        if (offset > blob.size() || blob.size() - offset < 2) return nullptr;
        // The length word is read with le::get_u16, and the tokens start right after it.
        const std::size_t length = le::get_u16(blob, offset);
        return decode(workbook_, blob, offset + 2, version, length, true, numbering);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Tokens of a known length starting at offset, with no length word before them; array constants
// are never read, and failures or exceptions give null.
std::unique_ptr<TXLSCompiledFormula> TXLSFormulaTokens::DecodeFormulaTokens(
    std::span<const std::uint8_t> blob, std::size_t offset, std::uint16_t version,
    std::size_t length, const TokenNumbering& numbering) {
    try {
        return decode(workbook_, blob, offset, version, length, false, numbering);
    } catch (const std::exception&) {
        return nullptr;
    }
}
