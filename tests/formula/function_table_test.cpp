// The function tables: every built-in function with its BIFF number, count and classes, the
// add-ins, and the newer functions without a number.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formula/function_table.h"

namespace {

// Widens each byte to one char16_t without decoding UTF-8, so only ASCII text converts as it
// reads.
std::u16string wide(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

}  // namespace

TEST(FunctionTable, HoldsTheBuiltInsInNumberOrderAndTheAddIns) {
    const THashFunc& table = THashFunc::Instance();
    // These counts pin the sizes of both lists, so adding or dropping a registration must change
    // them.
    ASSERT_EQ(table.BuiltIns().size(), 234u);
    ASSERT_EQ(table.AddIns().size(), 93u);
    // Numbers must strictly increase; starting below zero lets a function numbered 0 pass the
    // first check.
    int last = -1;
    std::set<std::string_view> names;
    for (const FunctionRegistration& f : table.BuiltIns()) {
        EXPECT_GT(f.number, last) << f.name;
        last = f.number;
        // Each built-in must be reachable both by number and by name, and both lookups must return
        // that very entry, since the check compares pointers.
        EXPECT_EQ(table.FindNumber(f.number), &f);
        EXPECT_EQ(table.Find(wide(f.name)), &f);
        // One set spans built-ins and add-ins, so a name registered twice, within one list or
        // across both, fails here.
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
    }
    // The highest number belongs to the last entry, which the case list below shows to be VARA.
    EXPECT_EQ(last, 367);
    for (const FunctionRegistration& f : table.AddIns()) {
        EXPECT_EQ(f.number, kAddInFunctionNumber);
        // Find never returns add-ins; only FindAddIn reaches them.
        EXPECT_EQ(table.Find(wide(f.name)), nullptr) << f.name;
        EXPECT_EQ(table.FindAddIn(wide(f.name)), &f);
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
    }
    // Newer functions carry no number, yet Find still resolves them by name; they are left out of
    // the duplicate check.
    for (const FunctionRegistration& f : table.Newer()) {
        EXPECT_EQ(f.number, kNoFunctionNumber);
        EXPECT_EQ(table.Find(wide(f.name)), &f);
    }
}

struct Registration {
    const char16_t* name;
    int number;
    int count;
    TokenClass result;
    // One letter per position, R, V or A, built the same way the test below builds it.
    std::string_view params;  // classes of the first five parameters
};

TEST(FunctionTable, GivesNumbersCountsAndClasses) {
    constexpr TokenClass R = TokenClass::Reference;
    constexpr TokenClass V = TokenClass::Value;
    constexpr TokenClass A = TokenClass::Array;
    // The lowercase and mixed-case spellings require Find to match names regardless of case.
    const Registration cases[] = {
        {u"sum", 4, kVariableCount, V, "RRRRR"},
        {u"IF", 1, kVariableCount, R, "VRRVV"},
        {u"vlookup", 102, kVariableCount, V, "VRVVR"},
        {u"COUNTIF", 346, 2, V, "RVRRR"},
        {u"SUMPRODUCT", 228, kVariableCount, V, "AAAAA"},
        {u"INDEX", 29, kVariableCount, R, "RVVVR"},
        {u"OFFSET", 78, kVariableCount, R, "RVVVV"},
        {u"TRANSPOSE", 83, 1, A, "VVVVV"},
        {u"ROUND", 27, 2, V, "VVVVV"},
        {u"REGISTER.ID", 267, kVariableCount, V, "VVVVV"},
        {u"VARA", 367, kVariableCount, V, "RRRRR"},
    };
    for (const Registration& c : cases) {
        const FunctionRegistration* f = THashFunc::Instance().Find(c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->number, c.number) << f->name;
        EXPECT_EQ(f->count, c.count) << f->name;
        EXPECT_EQ(f->result, c.result) << f->name;
        std::string params;
        // Indexes "RVA" by the class's enum value, so the letters must follow TokenClass's order.
        // ParamClass also answers positions past the count: ROUND takes 2 and still yields five
        // V's.
        for (int i = 0; i < 5; ++i)
            params += "RVA"[static_cast<int>(f->ParamClass(i))];
        EXPECT_EQ(params, c.params) << f->name;
    }
    // XNPV is an add-in, so only FindAddIn finds it.
    const FunctionRegistration* xnpv = THashFunc::Instance().FindAddIn(u"XNPV");
    ASSERT_NE(xnpv, nullptr);
    EXPECT_EQ(xnpv->count, 3);
    EXPECT_EQ(xnpv->ParamClass(1), R);
    // A name with a non-ASCII letter appended must not fall back to the SUM entry.
    EXPECT_EQ(THashFunc::Instance().Find(u"SUM\u00e9"), nullptr);
    // FindNumber returns null for a gap in the numbering rather than a neighbouring entry.
    EXPECT_EQ(THashFunc::Instance().FindNumber(53), nullptr);  // a macro-sheet function
}
