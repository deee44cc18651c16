// Writing BIFF formula tokens: a syntax tree in reverse Polish order with the token classes the
// functions' parameters ask for, references checked against the sheet's edges, and the array
// constants after the tokens.
#include <algorithm>
#include <exception>

#include "formula/biff_tokens.h"
#include "formula/function_table.h"
#include "platform/byte_writer.h"
#include "platform/code_page.h"
#include "workbook/defined_names.h"
#include "workbook/extern_sheets.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

namespace {

// Token classes as this writer numbers them. A class is folded into a token byte by adding 0x20
// times it, so the reference-class cell token 0x24 becomes 0x44 in value class and 0x64 in array
// class.
constexpr int kReference = 0;
constexpr int kValue = 1;
constexpr int kArray = 2;

int class_of(TokenClass c) {
    // The registration's class enum is used as the class number directly, so its values have to
    // line up with the three constants above.
    return static_cast<int>(c);
}

std::uint8_t operator_token(NodeKind kind) {
    // Maps an operator node to its one-byte token. 0 marks a kind that is not an operator, which
    // node() turns into a failure.
    switch (kind) {
        case NodeKind::Parentheses:
            return 0x15;
        case NodeKind::UnaryMinus:
            return 0x13;
        case NodeKind::UnaryPlus:
            return 0x12;
        case NodeKind::Percent:
            return 0x14;
        case NodeKind::Add:
            return 0x03;
        case NodeKind::Subtract:
            return 0x04;
        case NodeKind::Multiply:
            return 0x05;
        case NodeKind::Divide:
            return 0x06;
        case NodeKind::Power:
            return 0x07;
        case NodeKind::Concatenate:
            return 0x08;
        case NodeKind::Less:
            return 0x09;
        case NodeKind::LessEqual:
            return 0x0A;
        case NodeKind::Equal:
            return 0x0B;
        case NodeKind::GreaterEqual:
            return 0x0C;
        case NodeKind::Greater:
            return 0x0D;
        case NodeKind::NotEqual:
            return 0x0E;
        case NodeKind::Union:
            return 0x10;
        default:
            return 0;
    }
}

}  // namespace

// One encoding: the output layout, the cell the formula belongs to, the array mode and the
// forced-array mark.
class TokenWriter {
public:
    // w_ and out_ wrap the same vector, so out_.size() read before and after writing measures what
    // w_ appended. The output layout is read from the owner once, here.
    TokenWriter(TXLSFormulaTokens& owner, const TXLSCompiledFormula& formula, int col_base,
                int row_base, std::vector<std::uint8_t>& out)
        : owner_(owner),
          workbook_(owner.workbook_),
          formula_(formula),
          tree_(formula.tree),
          biff8_(owner.biff8_out_),
          col_base_(col_base),
          row_base_(row_base),
          out_(out),
          w_(out) {}

    // Reserves a two-byte count, writes the tree, then patches the count low byte first. The count
    // covers the token bytes alone, not itself nor the array constants after them. Class 2 becomes
    // value class with array mode on. Example: 1+2 gives 9 + 9 + 1 = 19 token bytes, so the count
    // bytes become 0x13, 0x00.
    bool write(int token_class) {
        if (tree_.Empty()) return false;
        if (token_class == kArray) {
            array_mode_ = true;
            token_class = kValue;
        }
        const std::size_t count_at = out_.size();
        w_.u16(0);
        if (!node(tree_.Root(), token_class)) return false;
        const std::size_t size = out_.size() - count_at - 2;
        if (size > 0xFFFF) return false;
        out_[count_at] = static_cast<std::uint8_t>(size);
        out_[count_at + 1] = static_cast<std::uint8_t>(size >> 8);
        return arrays();
    }

private:
    // Writes a subtree in reverse Polish order, every child before its operator or function token.
    // c is the class the parent asks of this node.
    bool node(int index, int c) {
        if (index < 0 || index >= tree_.Count()) return false;
        const TXLSSyntaxItem& it = tree_.Item(index);
        switch (it.kind) {
            case NodeKind::Number:
                w_.u8(0x1F);
                w_.f64(it.number);
                return true;
            case NodeKind::Boolean:
                w_.u8(0x1D);
                w_.u8(it.type != 0 ? 1 : 0);
                return true;
            case NodeKind::String:
                return string(tree_.Text(it));
            case NodeKind::ArrayConstant:
                // A constant is accepted only when its type equals the number of constants met so
                // far, so the tree's constants must come in the order of formula_.arrays. The
                // seven zero bytes are the token's body; the constant's data goes after all
                // tokens, in arrays().
                if (it.type != arrays_used_ || !formula_.arrays ||
                    arrays_used_ >= static_cast<int>(formula_.arrays->size()))
                    return false;
                ++arrays_used_;
                w_.u8(c == kValue ? 0x40 : 0x60);
                w_.fill(7, 0);
                return true;
            case NodeKind::MemoryFunction: {
                // The token carries a two-byte size of its children's tokens, patched once they
                // are written; the children keep the class asked of this node.
                w_.u8(0x29);
                const std::size_t size_at = out_.size();
                w_.u16(0);
                for (int child = it.first_child; child >= 0; child = tree_.Item(child).next_sibling)
                    if (!node(child, c)) return false;
                const std::size_t size = out_.size() - size_at - 2;
                if (size > 0xFFFF) return false;
                out_[size_at] = static_cast<std::uint8_t>(size);
                out_[size_at + 1] = static_cast<std::uint8_t>(size >> 8);
                return true;
            }
            case NodeKind::Reference:
                // Under a forced argument, a reference or name asked for in value class is written
                // in array class instead.
                return reference(it.range, forced_ && c == kValue ? kArray : c);
            case NodeKind::Name:
                return name(it, forced_ && c == kValue ? kArray : c);
            case NodeKind::Function:
                return call(it, c);
            default:
                break;
        }
        // Operators take their operands as values whatever class the parent asked. Example: 1+2
        // becomes the number 1, the number 2, then 0x03.
        const std::uint8_t op = operator_token(it.kind);
        if (op == 0) return false;
        for (int child = it.first_child; child >= 0; child = tree_.Item(child).next_sibling)
            if (!node(child, kValue)) return false;
        w_.u8(op);
        return true;
    }

    bool string(std::u16string_view text) {
        // BIFF8 keeps at most 255 UTF-16 units, after a length byte and a flag byte of 1, at two
        // bytes per unit. BIFF5 converts to the workbook's code page and limits the bytes after
        // conversion, not the characters.
        w_.u8(0x17);
        if (biff8_) {
            if (text.size() > 255) return false;
            w_.u8(static_cast<std::uint8_t>(text.size()));
            w_.u8(1);
            for (char16_t ch : text)
                w_.u16(ch);
            return true;
        }
        const std::string bytes = CodePage::from_utf16(text, workbook_.CodePage());
        if (bytes.size() > 255) return false;
        w_.u8(static_cast<std::uint8_t>(bytes.size()));
        w_.text(bytes);
        return true;
    }

    bool call(const TXLSSyntaxItem& it, int c) {
        // Two kinds of call are written. A built-in with a real function number takes its result
        // class from its registration. An add-in call names the add-in in its first child through
        // an external name, and its result takes the class the parent asks for. Anything else
        // fails.
        const THashFunc& functions = THashFunc::Instance();
        const FunctionRegistration* f = it.function;
        const FunctionRegistration* add_in = nullptr;
        int result = 0;
        if (f && f->table == FunctionTable::BuiltIn && f->number != kNoFunctionNumber &&
            f->number != kAddInFunctionNumber) {
            result = class_of(f->result);
        } else if (it.type == kAddInFunctionNumber) {
            const int name = it.first_child;
            if (name < 0 || tree_.Item(name).kind != NodeKind::Name) return false;
            const TXLSSyntaxItem& n = tree_.Item(name);
            // The name node's extern index and type select the external name that is looked up
            // among the registered add-ins.
            add_in = functions.FindAddIn(
                workbook_.ExternSheets().ExternalName(n.range.extern_index, n.type));
            if (!add_in) return false;
            f = nullptr;
            result = c;
        } else {
            return false;
        }
        // A fixed-count built-in needs exactly its count of arguments. An add-in's children
        // include its name, so a registered count of 2 needs 3 children, and at least the name is
        // always required.
        const int count = it.child_count;
        if (f && f->count != kVariableCount && f->count != count) return false;
        if (add_in &&
            (count < 1 || (add_in->count != kVariableCount && add_in->count + 1 != count)))
            return false;

        int position = 0;
        for (int child = it.first_child; child >= 0;
             child = tree_.Item(child).next_sibling, ++position) {
            int p = 0;
            if (add_in) {
                p = position == 0 ? kReference : class_of(add_in->ParamClass(position));
            } else {
                p = class_of(f->ParamClass(position));
            }
            bool marked = false;
            // In array mode, an argument wanted as a reference, or as a value of a function whose
            // result is reference class, turns forcing on for its subtree. marked makes only the
            // call that turned forcing on turn it off, so nested calls under a forced argument
            // keep it.
            if (array_mode_ && !forced_ && (p == kReference || (p == kValue && result == 0))) {
                forced_ = true;
                marked = true;
            }
            const bool ok = node(child, p);
            if (marked) forced_ = false;
            if (!ok) return false;
        }

        // Under forcing, a value-class result asked for as reference or value becomes array, and
        // so does a reference-class result asked for as value. Outside forcing, a reference-class
        // result asked for as value becomes value. Otherwise the registration's class stands.
        int cls = result;
        if (forced_ && ((c <= kValue && result == kValue) || (c == kValue && result == 0))) {
            cls = kArray;
        } else if (result == 0 && c == kValue) {
            cls = kValue;
        }
        // Fixed-count functions get a token and a two-byte number. Variable-count ones and add-ins
        // get a token, an argument-count byte and the number. Example: a value-class fixed call
        // starts 0x41, a variable one 0x42.
        if (f && f->count != kVariableCount) {
            w_.u8(static_cast<std::uint8_t>(0x21 + 0x20 * cls));
            w_.u16(static_cast<std::uint16_t>(f->number));
        } else {
            w_.u8(static_cast<std::uint8_t>(0x22 + 0x20 * cls));
            w_.u8(static_cast<std::uint8_t>(count));
            w_.u16(static_cast<std::uint16_t>(f ? f->number : kAddInFunctionNumber));
        }
        return true;
    }

    // A part placed for the cell: relative items hold offsets, other items move with the copy.
    int place(std::int32_t p, bool absolute, bool relative, int base, int shift) const {
        // Example: a relative row offset of -1 in a formula at row 10 lands on row 9. A plain row
        // 5 in a copy shifted 3 rows lands on row 8.
        if (absolute) return p;
        return p + (relative ? base : shift);
    }

    // Checks one corner against the sheet's edges; false when the reference must be written as
    // deleted.
    bool check(int& row, int& col, bool first) const {
        // A negative position always deletes the reference. A corner past the last row or column
        // is cut to it, but only the first corner's overflow deletes. Example in BIFF5: rows 100
        // to 20000 keep row 100 and end at 16383, while a first row of 20000 deletes the
        // reference.
        bool ok = true;
        if (row < 0 || col < 0) {
            if (row < 0) row = 0;
            if (col < 0) col = 0;
            ok = false;
        }
        const int max_row = biff8_ ? 65535 : 16383;
        if (row > max_row) {
            row = max_row;
            if (first) ok = false;
        }
        if (col > 255) {
            col = 255;
            if (first) ok = false;
        }
        return ok;
    }

    // A deleted reference: every position and flag 0.
    void zero_positions(bool area) {
        // A corner is a two-byte row plus a two-byte column in BIFF8, or a one-byte column in
        // BIFF5. A deleted area therefore takes 8 or 6 zero bytes.
        const std::size_t size = biff8_ ? 4 : 3;
        w_.fill(area ? 2 * size : size, 0);
    }

    // True when every corner of the item lies on the sheet (after cutting the last corner).
    bool corners_valid(const TXLSRangeItem& r) const {
        // The same placement as placed(); it only decides whether the reference is written or
        // deleted.
        int row =
            place(r.first_row, r.first_row_absolute, r.relative, row_base_, formula_.row_shift);
        int col =
            place(r.first_col, r.first_col_absolute, r.relative, col_base_, formula_.col_shift);
        if (!check(row, col, true)) return false;
        row = place(r.last_row, r.last_row_absolute, r.relative, row_base_, formula_.row_shift);
        col = place(r.last_col, r.last_col_absolute, r.relative, col_base_, formula_.col_shift);
        return check(row, col, false);
    }

    // The item with its corners cut to the sheet's edges (what `check` leaves of them), written
    // as absolute positions with its relative flags.
    TXLSRangeItem placed(const TXLSRangeItem& r) const {
        TXLSRangeItem out = r;
        int row =
            place(r.first_row, r.first_row_absolute, r.relative, row_base_, formula_.row_shift);
        int col =
            place(r.first_col, r.first_col_absolute, r.relative, col_base_, formula_.col_shift);
        // The result of check is not needed here: placed_positions runs only after corners_valid
        // has passed.
        check(row, col, true);
        out.first_row = row;
        out.first_col = col;
        row = place(r.last_row, r.last_row_absolute, r.relative, row_base_, formula_.row_shift);
        col = place(r.last_col, r.last_col_absolute, r.relative, col_base_, formula_.col_shift);
        check(row, col, false);
        out.last_row = row;
        out.last_col = col;
        // Positions are now final: no base or shift is added again.
        out.relative = false;
        out.first_row_absolute = out.first_col_absolute = true;
        out.last_row_absolute = out.last_col_absolute = true;
        return out;
    }

    void placed_positions(const TXLSRangeItem& r, bool area) {
        // Writes both rows, then both columns. Relative flags come from the original r, since
        // placed() marks every part absolute. BIFF5 rows stop at 16383, leaving the row word's top
        // two bits for flags; BIFF8 rows use all 16 bits, so its flags go into the column word.
        // Example: a relative BIFF8 cell at row 4, column 2 writes 0x0004 then 0xC002.
        TXLSRangeItem p = placed(r);
        const auto flag = [](bool absolute, std::uint16_t bit) -> std::uint16_t {
            return absolute ? 0 : bit;
        };
        const std::uint16_t f0 = static_cast<std::uint16_t>(flag(r.first_row_absolute, 0x8000) |
                                                            flag(r.first_col_absolute, 0x4000));
        const std::uint16_t f1 = static_cast<std::uint16_t>(flag(r.last_row_absolute, 0x8000) |
                                                            flag(r.last_col_absolute, 0x4000));
        const int rows[2] = {p.first_row, p.last_row}, cols[2] = {p.first_col, p.last_col};
        const std::uint16_t flags[2] = {f0, f1};
        const int corners = area ? 2 : 1;
        for (int i = 0; i < corners; ++i)
            w_.u16(static_cast<std::uint16_t>(biff8_ ? rows[i] : (rows[i] | flags[i])));
        for (int i = 0; i < corners; ++i) {
            if (biff8_) {
                w_.u16(static_cast<std::uint16_t>(cols[i] | flags[i]));
            } else {
                w_.u8(static_cast<std::uint8_t>(cols[i]));
            }
        }
    }

    bool reference(const TXLSRangeItem& r, int c) {
        // Tokens are 0x24 for a cell or 0x25 for an area plus class, plus 6 when deleted. With a
        // sheet part they are 0x3A or 0x3B plus class, plus 2 when deleted. Deleted or off-sheet
        // references keep their token's length, with all positions zero.
        const bool area = r.form == RangeForm::Area || r.form == RangeForm::SheetArea ||
                          r.form == RangeForm::DeletedArea || r.form == RangeForm::DeletedSheetArea;
        const bool valid = !is_deleted(r.form) && corners_valid(r);
        if (!has_sheet_part(r.form)) {
            w_.u8(static_cast<std::uint8_t>((area ? 0x25 : 0x24) + 0x20 * c + (valid ? 0 : 6)));
        } else {
            const std::uint8_t token =
                static_cast<std::uint8_t>((area ? 0x3B : 0x3A) + 0x20 * c + (valid ? 0 : 2));
            if (biff8_) {
                // The model's extern-sheet number becomes the written EXTERNSHEET entry, stored
                // 0-based. An entry that was not written fails before any byte of the token is
                // out.
                const int number = written_extern_sheet(r.extern_index);
                if (number <= 0) return false;
                w_.u8(token);
                w_.u16(static_cast<std::uint16_t>(number - 1));
            } else {
                // The entry's sheet range among the workbook's worksheets is written in place:
                // -first, eight zero bytes, then first - 1 and last - 1.
                int first = 0, last = 0;
                if (!workbook_.ExternSheets().SheetRange(r.extern_index, workbook_.Worksheets(),
                                                         first, last))
                    return false;
                w_.u8(token);
                w_.i16(static_cast<std::int16_t>(-first));
                w_.fill(8, 0);
                w_.u16(static_cast<std::uint16_t>(first - 1));
                w_.u16(static_cast<std::uint16_t>(last - 1));
            }
        }
        if (valid) {
            placed_positions(r, area);
        } else {
            zero_positions(area);
        }
        return true;
    }

    // Maps a 1-based number of the workbook's extern-sheet table to the 1-based entry written. Out
    // of range or not written gives 0, which callers treat as failure.
    int written_extern_sheet(int number) const {
        const std::vector<int>& table = owner_.written_.extern_sheets;
        if (number < 1 || static_cast<std::size_t>(number) > table.size()) return 0;
        return table[static_cast<std::size_t>(number - 1)];
    }

    int written_name(int number) const {
        // The same mapping for defined names. A negative table value reads as 0, and name() writes
        // whatever comes back as the name number.
        const std::vector<int>& table = owner_.written_.names;
        if (number < 1 || static_cast<std::size_t>(number) > table.size()) return 0;
        return std::max(table[static_cast<std::size_t>(number - 1)], 0);
    }

    bool name(const TXLSSyntaxItem& it, int c) {
        // Names without an extern sheet are local: a 0x23 token plus class, the written NAME
        // number and zero padding, 10 more bytes in BIFF5. Names with an extern sheet are
        // renumbered only when they belong to this workbook or the entry is missing; another
        // book's name keeps its own index.
        const int extern_index = it.range.extern_index;
        if (extern_index <= 0) {
            w_.u8(static_cast<std::uint8_t>(0x23 + 0x20 * c));
            w_.u16(static_cast<std::uint16_t>(written_name(it.type)));
            w_.u16(0);
            if (!biff8_) w_.fill(10, 0);
            return true;
        }
        TXLSExternSheet& extern_sheets = workbook_.ExternSheets();
        const TXLSExternSheet::Entry* entry = extern_sheets.Item(extern_index);
        const bool own =
            !entry || extern_sheets.BookOf(*entry).kind == TXLSExternSheet::BookKind::Self;
        const int number = own ? written_name(it.type) : it.type;
        w_.u8(static_cast<std::uint8_t>(0x39 + 0x20 * c));
        if (biff8_) {
            const int xti = written_extern_sheet(extern_index);
            if (xti <= 0) {
                // The token byte is already out; it is taken back so nothing of the failed token
                // remains.
                out_.pop_back();
                return false;
            }
            w_.u16(static_cast<std::uint16_t>(xti - 1));
            w_.u16(static_cast<std::uint16_t>(number));
            w_.u16(0);
            return true;
        }
        // BIFF5 writes minus one more than the worksheet count, then the name number padded with
        // zeros on both sides.
        w_.i16(static_cast<std::int16_t>(-(workbook_.Worksheets().Count() + 1)));
        w_.fill(8, 0);
        w_.u16(static_cast<std::uint16_t>(number));
        w_.fill(8, 0);
        w_.u32(0);
        return true;
    }

    bool arrays() {
        // Writes each constant the tokens used, in order. A constant needs 1 to 256 columns, 1 to
        // 65536 rows and exactly cols × rows items. BIFF8 stores both dimensions less one; BIFF5
        // stores them as they are, with 256 columns as 0. Example: 3 columns by 2 rows is 0x02,
        // 0x0001 in BIFF8 and 0x03, 0x0002 in BIFF5.
        if (arrays_used_ == 0) return true;
        for (int i = 0; i < arrays_used_; ++i) {
            const TXLSFormulatArray& a = (*formula_.arrays)[static_cast<std::size_t>(i)];
            if (a.cols < 1 || a.cols > 256 || a.rows < 1 || a.rows > 65536 ||
                a.items.size() !=
                    static_cast<std::size_t>(a.cols) * static_cast<std::size_t>(a.rows))
                return false;
            if (biff8_) {
                w_.u8(static_cast<std::uint8_t>(a.cols - 1));
                w_.u16(static_cast<std::uint16_t>(a.rows - 1));
            } else {
                w_.u8(static_cast<std::uint8_t>(a.cols == 256 ? 0 : a.cols));
                w_.u16(static_cast<std::uint16_t>(a.rows));
            }
            for (const TXLSFormulatArrayItem& item : a.items)
                if (!array_value(item)) return false;
        }
        return true;
    }

    bool array_value(const TXLSFormulatArrayItem& item) {
        // Each item starts with its kind byte. Numbers, booleans (kind 4) and kind-16 items take 9
        // bytes in all, padded with zeros. Strings follow the string token's rules, but with a
        // 16-bit length in BIFF8. Any other kind is written as kind 0 and eight zeros.
        switch (item.kind) {
            case 1:
                w_.u8(1);
                w_.f64(item.value.to_double());
                return true;
            case 2: {
                const std::u16string text(item.value.string());
                w_.u8(2);
                if (biff8_) {
                    if (text.size() > 0xFFFF) return false;
                    w_.u16(static_cast<std::uint16_t>(text.size()));
                    w_.u8(1);
                    for (char16_t ch : text)
                        w_.u16(ch);
                } else {
                    const std::string bytes = CodePage::from_utf16(text, workbook_.CodePage());
                    if (bytes.size() > 255) return false;
                    w_.u8(static_cast<std::uint8_t>(bytes.size()));
                    w_.text(bytes);
                }
                return true;
            }
            case 4:
            case 16:
                w_.u8(item.kind);
                w_.u8(static_cast<std::uint8_t>(item.kind == 4 ? (item.value.boolean() ? 1 : 0)
                                                               : item.value.integer()));
                w_.fill(7, 0);
                return true;
            default:
                w_.u8(0);
                w_.fill(8, 0);
                return true;
        }
    }

    TXLSFormulaTokens& owner_;
    TXLSWorkbook& workbook_;
    const TXLSCompiledFormula& formula_;
    const SyntaxTree& tree_;
    bool biff8_;
    int col_base_;
    int row_base_;
    std::vector<std::uint8_t>& out_;
    ByteWriter w_;
    // Set for class-2 encodings; lets call() force arguments into array class.
    bool array_mode_ = false;
    // True while an argument subtree that call() forced is being written.
    bool forced_ = false;
    // Array constants met so far in the tree, which is also the index the next one must carry.
    int arrays_used_ = 0;
};

void TXLSFormulaTokens::SetOutputFormat(int file_format) {
    biff8_out_ = file_format != ffBIFF5;
}

bool TXLSFormulaTokens::EncodeFormula(const TXLSCompiledFormula& formula, int token_class,
                                      int col_base, int row_base, std::vector<std::uint8_t>& out) {
    // A fresh writer per call, so array mode, forcing and the constant count never carry over. Any
    // failure or std::exception leaves out empty.
    out.clear();
    try {
        TokenWriter writer(*this, formula, col_base, row_base, out);
        if (writer.write(token_class)) return true;
    } catch (const std::exception&) {
    }
    out.clear();
    return false;
}

bool TXLSFormulaTokens::EncodeCellFormula(const TXLSCompiledFormula& formula, int col, int row,
                                          std::vector<std::uint8_t>& out) {
    if (formula.array_link) {
        // Every cell of an array formula points at its first cell.
        out.clear();
        ByteWriter w(out);
        w.u16(5);
        w.u8(0x01);
        w.u16(static_cast<std::uint16_t>(formula.array_link->anchor_row));
        w.u16(static_cast<std::uint16_t>(formula.array_link->anchor_col));
        return true;
    }
    // Other cells are written in value class, with their own cell as the base for relative parts.
    return EncodeFormula(formula, kValue, col, row, out);
}

bool TXLSFormulaTokens::EncodeArrayRecord(const TXLSCompiledFormula& formula,
                                          std::vector<std::uint8_t>& out) {
    out.clear();
    // Only the first cell's formula has an ARRAY record, and its tokens are encoded in class 2
    // from the anchor cell.
    if (!formula.array_link || !formula.array_link->master) return false;
    const TXLSArrayFormula& link = *formula.array_link;
    std::vector<std::uint8_t> tokens;
    if (!EncodeFormula(formula, kArray, link.anchor_col, link.anchor_row, tokens)) return false;
    ByteWriter w(out);
    // The record's range comes first, rows as two bytes and columns as one. A flag word and four
    // zero bytes follow, then the token block with its own count.
    w.u16(static_cast<std::uint16_t>(link.range.first_row));
    w.u16(static_cast<std::uint16_t>(link.range.last_row));
    w.u8(static_cast<std::uint8_t>(link.range.first_col));
    w.u8(static_cast<std::uint8_t>(link.range.last_col));
    w.u16(2);
    w.u32(0);
    w.bytes(tokens);
    return true;
}
