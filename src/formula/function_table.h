// The function tables (THashFunc): every function a formula text may call, by upper-case name,
// with its number in the built-in function table of the BIFF8 format, its argument count and
// the token classes of its parameters and result. Three tables: the built-in functions, the
// add-in functions (called as external names), and functions newer than the BIFF8 format,
// which have no number there.
#pragma once

#include <span>
#include <string_view>

#include "formula/syntax_tree.h"

inline constexpr int kVariableCount = -1;
// The number of a call of an external name (add-in functions).
inline constexpr int kAddInFunctionNumber = 255;
// Functions newer than the BIFF8 format have no number in its table; a token writer cannot
// write them as built-in calls.
inline constexpr int kNoFunctionNumber = -1;

enum class FunctionTable : std::uint8_t { BuiltIn, AddIn, Newer };

struct FunctionRegistration {
    std::string_view name;
    int number;
    int count;  // a fixed argument count, or kVariableCount
    TokenClass result;
    // The classes of the first parameters, one letter each: R reference, V value, A array.
    std::string_view params;
    TokenClass default_param;  // of every parameter after them
    FunctionTable table = FunctionTable::BuiltIn;

    // The class of the parameter at a 0-based position.
    TokenClass ParamClass(int index) const;
};

class THashFunc {
public:
    static const THashFunc& Instance();

    // A built-in or newer function by name (any letter case); nothing for other names.
    const FunctionRegistration* Find(std::u16string_view name) const;
    // An add-in function by name; nothing for other names.
    const FunctionRegistration* FindAddIn(std::u16string_view name) const;
    // A built-in function by its number; nothing for numbers without one.
    const FunctionRegistration* FindNumber(int number) const;

    std::span<const FunctionRegistration> BuiltIns() const;
    std::span<const FunctionRegistration> AddIns() const;
    std::span<const FunctionRegistration> Newer() const;

private:
    THashFunc();
};
