// The platform's variant: a tagged value that carries cell values between the workbook model, its
// readers and writers, the text export and the converter. Date-times count days from
// 30 December 1899 with the time of day as the fraction; currency holds the value times 10000.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class VariantArray;

class Variant {
public:
    enum class Kind : std::uint8_t {
        Empty,
        Null,
        Int16,
        Int32,
        Int64,
        Single,
        Double,
        Currency,
        DateTime,
        String,
        Boolean,
        Error,  // a spreadsheet error value; the payload is its BIFF error code (0x07 = #DIV/0!)
        Array,
    };

    Variant() = default;
    Variant(std::int16_t v) : kind_(Kind::Int16), value_(std::int64_t{v}) {}
    Variant(std::int32_t v) : kind_(Kind::Int32), value_(std::int64_t{v}) {}
    Variant(std::int64_t v) : kind_(Kind::Int64), value_(v) {}
    Variant(float v) : kind_(Kind::Single), value_(double{v}) {}
    Variant(double v) : kind_(Kind::Double), value_(v) {}
    Variant(bool v) : kind_(Kind::Boolean), value_(std::int64_t{v ? 1 : 0}) {}
    Variant(std::u16string v) : kind_(Kind::String), value_(std::move(v)) {}
    Variant(std::u16string_view v) : kind_(Kind::String), value_(std::u16string(v)) {}
    Variant(const char16_t* v) : kind_(Kind::String), value_(std::u16string(v)) {}
    Variant(VariantArray array);

    static Variant null() { return Variant(Kind::Null, std::int64_t{0}); }
    static Variant date_time(double serial) { return Variant(Kind::DateTime, serial); }
    // Currency from its scaled integer (value × 10000).
    static Variant currency_scaled(std::int64_t scaled) { return Variant(Kind::Currency, scaled); }
    static Variant error(std::int32_t code) { return Variant(Kind::Error, std::int64_t{code}); }

    Kind kind() const { return kind_; }
    bool is_empty() const { return kind_ == Kind::Empty; }
    bool is_null() const { return kind_ == Kind::Null; }
    bool is_string() const { return kind_ == Kind::String; }
    bool is_array() const { return kind_ == Kind::Array; }
    // Integers, floats and currency (not date-times or Booleans).
    bool is_number() const;

    // The value as a double: numbers, currency (unscaled), date-time serials and Booleans
    // (1 or 0); every other kind gives 0.
    double to_double() const;
    // The integer payload of Int16/32/64, Boolean (0/1), Error (its code) and currency (scaled).
    std::int64_t integer() const;
    bool boolean() const { return kind_ == Kind::Boolean && integer() != 0; }
    // The text of a string variant; empty for every other kind.
    const std::u16string& string() const;
    const VariantArray& array() const;
    // The array for changing; copied first when another variant shares it.
    VariantArray& mutable_array();

    friend bool operator==(const Variant& a, const Variant& b);

private:
    Variant(Kind k, std::int64_t v) : kind_(k), value_(v) {}
    Variant(Kind k, double v) : kind_(k), value_(v) {}

    Kind kind_ = Kind::Empty;
    std::variant<std::int64_t, double, std::u16string, std::shared_ptr<VariantArray>> value_{
        std::int64_t{0}};
};

// A one- or two-dimensional array of variants with a lower bound per dimension, stored with the
// last dimension varying fastest.
class VariantArray {
public:
    VariantArray() = default;
    // One dimension: count elements from `low`.
    VariantArray(int low, int count);
    // Two dimensions: rows × columns from the lower bounds.
    VariantArray(int row_low, int rows, int col_low, int cols);

    int dimensions() const { return static_cast<int>(counts_.size()); }
    int low(int dim) const { return lows_[static_cast<std::size_t>(dim)]; }
    int count(int dim) const { return counts_[static_cast<std::size_t>(dim)]; }
    int high(int dim) const { return low(dim) + count(dim) - 1; }

    // Element access by bounds-relative index (index - low); caller stays within the counts.
    const Variant& at(int i) const { return items_[static_cast<std::size_t>(i)]; }
    Variant& at(int i) { return items_[static_cast<std::size_t>(i)]; }
    const Variant& at(int row, int col) const { return items_[offset(row, col)]; }
    Variant& at(int row, int col) { return items_[offset(row, col)]; }

    const std::vector<Variant>& items() const { return items_; }
    friend bool operator==(const VariantArray& a, const VariantArray& b) = default;

private:
    std::size_t offset(int row, int col) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(counts_[1]) +
               static_cast<std::size_t>(col);
    }
    std::vector<int> lows_;
    std::vector<int> counts_;
    std::vector<Variant> items_;
};
