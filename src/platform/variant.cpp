/*
 * A Variant keeps a kind tag beside one payload: integers, Booleans, error codes and scaled
 * currency as int64, floats and date-times as double, text as a UTF-16 string, and arrays behind a
 * shared pointer that copies share until mutable_array splits them off. Accessors give 0 or an
 * empty value for a kind they do not hold.
 */
#include "platform/variant.h"

Variant::Variant(VariantArray array)
    : kind_(Kind::Array), value_(std::make_shared<VariantArray>(std::move(array))) {}

bool Variant::is_number() const {
    switch (kind_) {
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64:
        case Kind::Single:
        case Kind::Double:
        case Kind::Currency:
            return true;
        default:
            return false;
    }
}

double Variant::to_double() const {
    switch (kind_) {
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64:
        case Kind::Boolean:
            return static_cast<double>(std::get<std::int64_t>(value_));
        case Kind::Currency:
            // Scaled currency 12345 gives 1.2345.
            return static_cast<double>(std::get<std::int64_t>(value_)) / 10000.0;
        case Kind::Single:
        case Kind::Double:
        case Kind::DateTime:
            return std::get<double>(value_);
        default:
            return 0.0;
    }
}

std::int64_t Variant::integer() const {
    if (const auto* i = std::get_if<std::int64_t>(&value_)) return *i;
    return 0;
}

const std::u16string& Variant::string() const {
    static const std::u16string empty;
    if (const auto* s = std::get_if<std::u16string>(&value_)) return *s;
    return empty;
}

const VariantArray& Variant::array() const {
    static const VariantArray empty;
    if (const auto* a = std::get_if<std::shared_ptr<VariantArray>>(&value_)) return **a;
    return empty;
}

VariantArray& Variant::mutable_array() {
    if (kind_ != Kind::Array) *this = Variant(VariantArray());
    auto& shared = std::get<std::shared_ptr<VariantArray>>(value_);
    // Shared with another variant, it is copied first so that changes stay out of the other's
    // value.
    if (shared.use_count() > 1) shared = std::make_shared<VariantArray>(*shared);
    return *shared;
}

bool operator==(const Variant& a, const Variant& b) {
    // An Int32 1 and a Double 1 are unequal, because the kinds decide before the values.
    if (a.kind_ != b.kind_) return false;
    // Arrays compare by content, not by shared pointer.
    if (a.kind_ == Variant::Kind::Array) return a.array() == b.array();
    return a.value_ == b.value_;
}

VariantArray::VariantArray(int low, int count)
    : lows_{low}, counts_{count < 0 ? 0 : count}, items_(static_cast<std::size_t>(counts_[0])) {}

// Example: 3 rows by 4 columns hold 12 items, and at(1, 2) is offset 1*4+2 = 6.
VariantArray::VariantArray(int row_low, int rows, int col_low, int cols)
    : lows_{row_low, col_low},
      counts_{rows < 0 ? 0 : rows, cols < 0 ? 0 : cols},
      items_(static_cast<std::size_t>(counts_[0]) * static_cast<std::size_t>(counts_[1])) {}
