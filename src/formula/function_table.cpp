/*
 * Holds the static registrations of the functions formulas may call and looks them up. Built-in
 * functions are found by name and by number, the newer functions by name in the same map, and
 * add-in functions by name in a separate map. The maps are built once, on first use, from the
 * three constant arrays. Lookups upper-case ASCII names into a small stack buffer, so no string is
 * allocated per query. Registrations stay owned by the arrays, and lookups hand out pointers into
 * them.
 */
#include "formula/function_table.h"

#include <array>
#include <unordered_map>

namespace {

// One-letter shorthands for the token classes; the parameter strings in the tables use the same
// letters, which ParamClass maps back to these values.
constexpr TokenClass R = TokenClass::Reference;
constexpr TokenClass V = TokenClass::Value;
constexpr TokenClass A = TokenClass::Array;

// In the order of their numbers.
constexpr FunctionRegistration kBuiltIns[] = {
    {"COUNT", 0, kVariableCount, V, "", R},
    {"IF", 1, kVariableCount, R, "VRR", V},
    {"ISNA", 2, 1, V, "", V},
    {"ISERROR", 3, 1, V, "", V},
    {"SUM", 4, kVariableCount, V, "", R},
    {"AVERAGE", 5, kVariableCount, V, "", R},
    {"MIN", 6, kVariableCount, V, "", R},
    {"MAX", 7, kVariableCount, V, "", R},
    {"ROW", 8, kVariableCount, V, "", R},
    {"COLUMN", 9, kVariableCount, V, "", R},
    {"NA", 10, 0, V, "", R},
    {"NPV", 11, kVariableCount, V, "V", R},
    {"STDEV", 12, kVariableCount, V, "", R},
    {"DOLLAR", 13, kVariableCount, V, "", V},
    {"FIXED", 14, kVariableCount, V, "", V},
    {"SIN", 15, 1, V, "", V},
    {"COS", 16, 1, V, "", V},
    {"TAN", 17, 1, V, "", V},
    {"ATAN", 18, 1, V, "", V},
    {"PI", 19, 0, V, "", V},
    {"SQRT", 20, 1, V, "", V},
    {"EXP", 21, 1, V, "", V},
    {"LN", 22, 1, V, "", V},
    {"LOG10", 23, 1, V, "", V},
    {"ABS", 24, 1, V, "", V},
    {"INT", 25, 1, V, "", V},
    {"SIGN", 26, 1, V, "", V},
    {"ROUND", 27, 2, V, "", V},
    {"LOOKUP", 28, kVariableCount, V, "VRR", R},
    {"INDEX", 29, kVariableCount, R, "RVVV", R},
    {"REPT", 30, 2, V, "", V},
    {"MID", 31, 3, V, "", V},
    {"LEN", 32, 1, V, "", V},
    {"VALUE", 33, 1, V, "", V},
    {"TRUE", 34, 0, V, "", V},
    {"FALSE", 35, 0, V, "", V},
    {"AND", 36, kVariableCount, V, "", V},
    {"OR", 37, kVariableCount, V, "", V},
    {"NOT", 38, 1, V, "", V},
    {"MOD", 39, 2, V, "", V},
    {"DCOUNT", 40, 3, V, "", R},
    {"DSUM", 41, 3, V, "", R},
    {"DAVERAGE", 42, 3, V, "", R},
    {"DMIN", 43, 3, V, "", R},
    {"DMAX", 44, 3, V, "", R},
    {"DSTDEV", 45, 3, V, "", R},
    {"VAR", 46, kVariableCount, V, "", R},
    {"DVAR", 47, 3, V, "", R},
    {"TEXT", 48, 2, V, "", V},
    {"LINEST", 49, kVariableCount, A, "RRVV", R},
    {"TREND", 50, kVariableCount, A, "RRRV", R},
    {"LOGEST", 51, kVariableCount, A, "RRVV", R},
    {"GROWTH", 52, kVariableCount, A, "RRRV", R},
    {"PV", 56, kVariableCount, V, "", V},
    {"FV", 57, kVariableCount, V, "", V},
    {"NPER", 58, kVariableCount, V, "", V},
    {"PMT", 59, kVariableCount, V, "", V},
    {"RATE", 60, kVariableCount, V, "", V},
    {"MIRR", 61, 3, V, "RVV", R},
    {"IRR", 62, kVariableCount, V, "RV", R},
    {"RAND", 63, 0, V, "", V},
    {"MATCH", 64, kVariableCount, V, "VRR", R},
    {"DATE", 65, 3, V, "", V},
    {"TIME", 66, 3, V, "", V},
    {"DAY", 67, 1, V, "", V},
    {"MONTH", 68, 1, V, "", V},
    {"YEAR", 69, 1, V, "", V},
    {"WEEKDAY", 70, kVariableCount, V, "", V},
    {"HOUR", 71, 1, V, "", V},
    {"MINUTE", 72, 1, V, "", V},
    {"SECOND", 73, 1, V, "", V},
    {"NOW", 74, 0, V, "", V},
    {"AREAS", 75, 1, V, "", R},
    {"ROWS", 76, 1, V, "", R},
    {"COLUMNS", 77, 1, V, "", R},
    {"OFFSET", 78, kVariableCount, R, "RVVVVV", V},
    {"SEARCH", 82, kVariableCount, V, "", V},
    {"TRANSPOSE", 83, 1, A, "", V},
    {"TYPE", 86, 1, V, "", V},
    {"ATAN2", 97, 2, V, "", V},
    {"ASIN", 98, 1, V, "", V},
    {"ACOS", 99, 1, V, "", V},
    {"CHOOSE", 100, kVariableCount, R, "VR", R},
    {"HLOOKUP", 101, kVariableCount, V, "VRVV", R},
    {"VLOOKUP", 102, kVariableCount, V, "VRVV", R},
    {"ISREF", 105, 1, V, "", R},
    {"LOG", 109, kVariableCount, V, "", V},
    {"CHAR", 111, 1, V, "", V},
    {"LOWER", 112, 1, V, "", V},
    {"UPPER", 113, 1, V, "", V},
    {"PROPER", 114, 1, V, "", V},
    {"LEFT", 115, kVariableCount, V, "", V},
    {"RIGHT", 116, kVariableCount, V, "", V},
    {"EXACT", 117, 2, V, "", V},
    {"TRIM", 118, 1, V, "", V},
    {"REPLACE", 119, 4, V, "", V},
    {"SUBSTITUTE", 120, kVariableCount, V, "", V},
    {"CODE", 121, 1, V, "", V},
    {"FIND", 124, kVariableCount, V, "", V},
    {"CELL", 125, kVariableCount, V, "VR", R},
    {"ISERR", 126, 1, V, "", V},
    {"ISTEXT", 127, 1, V, "", V},
    {"ISNUMBER", 128, 1, V, "", V},
    {"ISBLANK", 129, 1, V, "", V},
    {"T", 130, 1, V, "", R},
    {"N", 131, 1, V, "", R},
    {"DATEVALUE", 140, 1, V, "", V},
    {"TIMEVALUE", 141, 1, V, "", V},
    {"SLN", 142, 3, V, "", V},
    {"SYD", 143, 4, V, "", V},
    {"DDB", 144, kVariableCount, V, "", V},
    {"INDIRECT", 148, kVariableCount, R, "", V},
    {"CALL", 150, kVariableCount, V, "", V},
    {"CLEAN", 162, 1, V, "", V},
    {"MDETERM", 163, 1, V, "", A},
    {"MINVERSE", 164, 1, A, "", A},
    {"MMULT", 165, 2, A, "", A},
    {"IPMT", 167, kVariableCount, V, "", V},
    {"PPMT", 168, kVariableCount, V, "", V},
    {"COUNTA", 169, kVariableCount, V, "", R},
    {"PRODUCT", 183, kVariableCount, V, "", R},
    {"FACT", 184, 1, V, "", V},
    {"DPRODUCT", 189, 3, V, "", R},
    {"ISNONTEXT", 190, 1, V, "", V},
    {"STDEVP", 193, kVariableCount, V, "", R},
    {"VARP", 194, kVariableCount, V, "", R},
    {"DSTDEVP", 195, 3, V, "", R},
    {"DVARP", 196, 3, V, "", R},
    {"TRUNC", 197, kVariableCount, V, "", V},
    {"ISLOGICAL", 198, 1, V, "", V},
    {"DCOUNTA", 199, 3, V, "", R},
    {"ROUNDUP", 212, 2, V, "", V},
    {"ROUNDDOWN", 213, 2, V, "", V},
    {"RANK", 216, kVariableCount, V, "VRV", R},
    {"ADDRESS", 219, kVariableCount, V, "", V},
    {"DAYS360", 220, kVariableCount, V, "", V},
    {"TODAY", 221, 0, V, "", V},
    {"VDB", 222, kVariableCount, V, "", V},
    {"MEDIAN", 227, kVariableCount, V, "", R},
    {"SUMPRODUCT", 228, kVariableCount, V, "", A},
    {"SINH", 229, 1, V, "", V},
    {"COSH", 230, 1, V, "", V},
    {"TANH", 231, 1, V, "", V},
    {"ASINH", 232, 1, V, "", V},
    {"ACOSH", 233, 1, V, "", V},
    {"ATANH", 234, 1, V, "", V},
    {"DGET", 235, 3, V, "", R},
    {"INFO", 244, 1, V, "", V},
    {"DB", 247, kVariableCount, V, "", V},
    {"FREQUENCY", 252, 2, A, "", R},
    {"ERROR.TYPE", 261, 1, V, "", V},
    {"REGISTER.ID", 267, kVariableCount, V, "", V},
    {"AVEDEV", 269, kVariableCount, V, "", R},
    {"BETADIST", 270, kVariableCount, V, "", V},
    {"GAMMALN", 271, 1, V, "", V},
    {"BETAINV", 272, kVariableCount, V, "", V},
    {"BINOMDIST", 273, 4, V, "", V},
    {"CHIDIST", 274, 2, V, "", V},
    {"CHIINV", 275, 2, V, "", V},
    {"COMBIN", 276, 2, V, "", V},
    {"CONFIDENCE", 277, 3, V, "", V},
    {"CRITBINOM", 278, 3, V, "", V},
    {"EVEN", 279, 1, V, "", V},
    {"EXPONDIST", 280, 3, V, "", V},
    {"FDIST", 281, 3, V, "", V},
    {"FINV", 282, 3, V, "", V},
    {"FISHER", 283, 1, V, "", V},
    {"FISHERINV", 284, 1, V, "", V},
    {"FLOOR", 285, 2, V, "", V},
    {"GAMMADIST", 286, 4, V, "", V},
    {"GAMMAINV", 287, 3, V, "", V},
    {"CEILING", 288, 2, V, "", V},
    {"HYPGEOMDIST", 289, 4, V, "", V},
    {"LOGNORMDIST", 290, 3, V, "", V},
    {"LOGINV", 291, 3, V, "", V},
    {"NEGBINOMDIST", 292, 3, V, "", V},
    {"NORMDIST", 293, 4, V, "", V},
    {"NORMSDIST", 294, 1, V, "", V},
    {"NORMINV", 295, 3, V, "", V},
    {"NORMSINV", 296, 1, V, "", V},
    {"STANDARDIZE", 297, 3, V, "", V},
    {"ODD", 298, 1, V, "", V},
    {"PERMUT", 299, 2, V, "", V},
    {"POISSON", 300, 3, V, "", V},
    {"TDIST", 301, 3, V, "", V},
    {"WEIBULL", 302, 4, V, "", V},
    {"SUMXMY2", 303, 2, V, "", A},
    {"SUMX2MY2", 304, 2, V, "", A},
    {"SUMX2PY2", 305, 2, V, "", A},
    {"CHITEST", 306, 2, V, "", A},
    {"CORREL", 307, 2, V, "", A},
    {"COVAR", 308, 2, V, "", A},
    {"FORECAST", 309, 3, V, "VAA", A},
    {"FTEST", 310, 2, V, "", A},
    {"INTERCEPT", 311, 2, V, "", A},
    {"PEARSON", 312, 2, V, "", A},
    {"RSQ", 313, 2, V, "", A},
    {"STEYX", 314, 2, V, "", A},
    {"SLOPE", 315, 2, V, "", A},
    {"TTEST", 316, 4, V, "AAVV", A},
    {"PROB", 317, kVariableCount, V, "AAVV", A},
    {"DEVSQ", 318, kVariableCount, V, "", R},
    {"GEOMEAN", 319, kVariableCount, V, "", R},
    {"HARMEAN", 320, kVariableCount, V, "", R},
    {"SUMSQ", 321, kVariableCount, V, "", R},
    {"KURT", 322, kVariableCount, V, "", R},
    {"SKEW", 323, kVariableCount, V, "", R},
    {"ZTEST", 324, kVariableCount, V, "RVV", R},
    {"LARGE", 325, 2, V, "RV", R},
    {"SMALL", 326, 2, V, "RV", R},
    {"QUARTILE", 327, 2, V, "RV", R},
    {"PERCENTILE", 328, 2, V, "RV", R},
    {"PERCENTRANK", 329, kVariableCount, V, "RVV", R},
    {"MODE", 330, kVariableCount, V, "", A},
    {"TRIMMEAN", 331, 2, V, "RV", R},
    {"TINV", 332, 2, V, "", V},
    {"CONCATENATE", 336, kVariableCount, V, "", V},
    {"POWER", 337, 2, V, "", V},
    {"RADIANS", 342, 1, V, "", V},
    {"DEGREES", 343, 1, V, "", V},
    {"SUBTOTAL", 344, kVariableCount, V, "VR", R},
    {"SUMIF", 345, kVariableCount, V, "RVR", R},
    {"COUNTIF", 346, 2, V, "RVR", R},
    {"COUNTBLANK", 347, 1, V, "", R},
    {"ROMAN", 354, kVariableCount, V, "", V},
    {"HYPERLINK", 359, kVariableCount, V, "", V},
    {"PHONETIC", 360, kVariableCount, V, "", V},
    {"AVERAGEA", 361, kVariableCount, V, "", R},
    {"MAXA", 362, kVariableCount, V, "", R},
    {"MINA", 363, kVariableCount, V, "", R},
    {"STDEVPA", 364, kVariableCount, V, "", R},
    {"VARPA", 365, kVariableCount, V, "", R},
    {"STDEVA", 366, kVariableCount, V, "", R},
    {"VARA", 367, kVariableCount, V, "", R},
};

// Every add-in entry carries kAddInFunctionNumber, so none of them enters the by-number index;
// they are reached only by name.
constexpr FunctionRegistration kAddIns[] = {
    {"ACCRINT", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"ACCRINTM", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"AMORDEGRC", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"AMORLINC", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"BESSELI", kAddInFunctionNumber, 2, V, "", V},
    {"BESSELJ", kAddInFunctionNumber, 2, V, "", V},
    {"BESSELK", kAddInFunctionNumber, 2, V, "", V},
    {"BESSELY", kAddInFunctionNumber, 2, V, "", V},
    {"BIN2DEC", kAddInFunctionNumber, 1, V, "", V},
    {"BIN2HEX", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"BIN2OCT", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"COMPLEX", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"CONVERT", kAddInFunctionNumber, 3, V, "", V},
    {"COUPDAYBS", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"COUPDAYS", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"COUPDAYSNC", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"COUPNCD", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"COUPNUM", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"COUPPCD", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"CUMIPMT", kAddInFunctionNumber, 6, V, "", V},
    {"CUMPRINC", kAddInFunctionNumber, 6, V, "", V},
    {"DEC2BIN", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"DEC2HEX", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"DEC2OCT", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"DELTA", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"DISC", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"DOLLARDE", kAddInFunctionNumber, 2, V, "", V},
    {"DOLLARFR", kAddInFunctionNumber, 2, V, "", V},
    {"DURATION", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"EDATE", kAddInFunctionNumber, 2, V, "", V},
    {"EFFECT", kAddInFunctionNumber, 2, V, "", V},
    {"EOMONTH", kAddInFunctionNumber, 2, V, "", V},
    {"ERF", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"ERFC", kAddInFunctionNumber, 1, V, "", V},
    {"FACTDOUBLE", kAddInFunctionNumber, 1, V, "", V},
    {"FVSCHEDULE", kAddInFunctionNumber, 2, V, "VA", V},
    {"GCD", kAddInFunctionNumber, kVariableCount, V, "", R},
    {"GESTEP", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"HEX2BIN", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"HEX2DEC", kAddInFunctionNumber, 1, V, "", V},
    {"HEX2OCT", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"IMABS", kAddInFunctionNumber, 1, V, "", V},
    {"IMAGINARY", kAddInFunctionNumber, 1, V, "", V},
    {"IMARGUMENT", kAddInFunctionNumber, 1, V, "", V},
    {"IMCONJUGATE", kAddInFunctionNumber, 1, V, "", V},
    {"IMCOS", kAddInFunctionNumber, 1, V, "", V},
    {"IMDIV", kAddInFunctionNumber, 2, V, "", V},
    {"IMEXP", kAddInFunctionNumber, 1, V, "", V},
    {"IMLN", kAddInFunctionNumber, 1, V, "", V},
    {"IMLOG10", kAddInFunctionNumber, 1, V, "", V},
    {"IMLOG2", kAddInFunctionNumber, 1, V, "", V},
    {"IMPOWER", kAddInFunctionNumber, 2, V, "", V},
    {"IMPRODUCT", kAddInFunctionNumber, kVariableCount, V, "", R},
    {"IMREAL", kAddInFunctionNumber, 1, V, "", V},
    {"IMSIN", kAddInFunctionNumber, 1, V, "", V},
    {"IMSQRT", kAddInFunctionNumber, 1, V, "", V},
    {"IMSUB", kAddInFunctionNumber, 2, V, "", V},
    {"IMSUM", kAddInFunctionNumber, kVariableCount, V, "", R},
    {"INTRATE", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"ISEVEN", kAddInFunctionNumber, 1, V, "", V},
    {"ISODD", kAddInFunctionNumber, 1, V, "", V},
    {"LCM", kAddInFunctionNumber, kVariableCount, V, "", R},
    {"MDURATION", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"MROUND", kAddInFunctionNumber, 2, V, "", V},
    {"MULTINOMIAL", kAddInFunctionNumber, kVariableCount, V, "", R},
    {"NETWORKDAYS", kAddInFunctionNumber, kVariableCount, V, "VVR", V},
    {"NOMINAL", kAddInFunctionNumber, 2, V, "", V},
    {"OCT2BIN", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"OCT2DEC", kAddInFunctionNumber, 1, V, "", V},
    {"OCT2HEX", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"ODDFPRICE", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"ODDFYIELD", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"ODDLPRICE", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"ODDLYIELD", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"PRICE", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"PRICEDISC", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"PRICEMAT", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"QUOTIENT", kAddInFunctionNumber, 2, V, "", V},
    {"RANDBETWEEN", kAddInFunctionNumber, 2, V, "", V},
    {"RECEIVED", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"SERIESSUM", kAddInFunctionNumber, 4, V, "VVVR", V},
    {"SQRTPI", kAddInFunctionNumber, 2, V, "", V},
    {"TBILLEQ", kAddInFunctionNumber, 3, V, "", V},
    {"TBILLPRICE", kAddInFunctionNumber, 3, V, "", V},
    {"TBILLYIELD", kAddInFunctionNumber, 3, V, "", V},
    {"WEEKNUM", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"WORKDAY", kAddInFunctionNumber, kVariableCount, V, "VVR", V},
    {"XIRR", kAddInFunctionNumber, kVariableCount, V, "RRV", R},
    {"XNPV", kAddInFunctionNumber, 3, V, "VRR", R},
    {"YEARFRAC", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"YIELD", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"YIELDDISC", kAddInFunctionNumber, kVariableCount, V, "", V},
    {"YIELDMAT", kAddInFunctionNumber, kVariableCount, V, "", V},
};

// Functions spreadsheet programs added after the BIFF8 format, which files write as they are
// or with the "_xlfn." prefix.
constexpr FunctionRegistration kNewer[] = {
    {"IFERROR", kNoFunctionNumber, 2, V, "VV", V, FunctionTable::Newer},
    {"SUMIFS", kNoFunctionNumber, kVariableCount, V, "RRV", R, FunctionTable::Newer},
    {"COUNTIFS", kNoFunctionNumber, kVariableCount, V, "RV", R, FunctionTable::Newer},
    {"AVERAGEIF", kNoFunctionNumber, kVariableCount, V, "RVR", R, FunctionTable::Newer},
    {"AVERAGEIFS", kNoFunctionNumber, kVariableCount, V, "RRV", R, FunctionTable::Newer},
};

// Function names are ASCII; longer names than this are none of ours.
constexpr std::size_t kLongestName = 16;

using NameMap = std::unordered_map<std::string_view, const FunctionRegistration*>;

// The name upper-cased into `buffer`; false when it cannot be a registered name.
bool ascii_upper(std::u16string_view name, std::array<char, kLongestName>& buffer,
                 std::string_view& out) {
    // Empty names and names longer than the buffer are turned away before any copying, so the
    // buffer is never written past its end; the longest registered name is well under the limit.
    if (name.empty() || name.size() > buffer.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        // Any non-ASCII character rules the name out, since every key is ASCII; this also keeps
        // the narrowing to char below lossless.
        if (c >= 0x80) return false;
        // Only a to z are folded, so "sum" and "Sum" both become "SUM"; digits, dots and
        // underscores pass through unchanged.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        buffer[i] = static_cast<char>(c);
    }
    // The view points into the caller's buffer and is valid only as long as that buffer lives.
    out = std::string_view(buffer.data(), name.size());
    return true;
}

// Looks a UTF-16 name up in one map after upper-casing it to ASCII; a name that cannot be
// converted is simply not found rather than reported as an error.
const FunctionRegistration* find_in(const NameMap& map, std::u16string_view name) {
    // The buffer lives on this frame for the single lookup, so the key view never outlives it.
    std::array<char, kLongestName> buffer{};
    std::string_view key;
    if (!ascii_upper(name, buffer, key)) return nullptr;
    // The map's keys view the names in the static arrays, and string_view keys hash and compare by
    // characters, so a temporary key finds them.
    const auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

// The three lookup structures, built together once: name maps for functions and for add-ins, and
// an array indexed by built-in function number.
struct Maps {
    NameMap functions;
    NameMap add_ins;
    // 368 slots cover numbers 0 to 367, the highest built-in number; value-initialisation leaves
    // every slot without a registration null, such as 53 to 55.
    std::array<const FunctionRegistration*, 368> by_number{};

    // Walks each array once; the maps store pointers into the constant arrays, which live for the
    // whole program, so no registration is copied.
    Maps() {
        // emplace keeps the first entry for a name, and built-ins go in before the newer
        // functions, so a name in both would resolve to the built-in.
        for (const FunctionRegistration& f : kBuiltIns) {
            functions.emplace(f.name, &f);
            // Each built-in number must be below 368 and distinct; the slot is assigned, so a
            // repeated number would leave only the later entry.
            by_number[static_cast<std::size_t>(f.number)] = &f;
        }
        // Newer functions share the built-in name map but get no slot, so FindNumber never returns
        // them.
        for (const FunctionRegistration& f : kNewer)
            functions.emplace(f.name, &f);
        // Add-ins get their own map, so Find never returns them; only FindAddIn does.
        for (const FunctionRegistration& f : kAddIns)
            add_ins.emplace(f.name, &f);
    }
};

const Maps& maps() {
    // A function-local static is built on first use, C++ makes that first construction
    // thread-safe, and later calls reuse the same maps.
    static const Maps instance;
    return instance;
}

}  // namespace

// Reads the class of argument `index` from the registration's letter string: 'R' reference, 'A'
// array, any other letter value. For "VRR", index 0 gives Value, 1 and 2 Reference, and 3 or
// beyond falls to the default class.
TokenClass FunctionRegistration::ParamClass(int index) const {
    // Negative indexes and those past the letter string both give the default class, so an empty
    // string means every argument takes it.
    if (index >= 0 && static_cast<std::size_t>(index) < params.size()) {
        switch (params[static_cast<std::size_t>(index)]) {
            case 'R':
                return R;
            case 'A':
                return A;
            // Value also answers for any letter other than R and A, so 'V' needs no case of its
            // own.
            default:
                return V;
        }
    }
    return default_param;
}

// The table object itself holds no data; all lookups go through the shared maps.
THashFunc::THashFunc() = default;

const THashFunc& THashFunc::Instance() {
    static const THashFunc table;
    // Touching the maps here builds them when the table is first taken, so later lookups find them
    // ready.
    maps();
    return table;
}

// Finds a built-in or newer function by name, ignoring ASCII case; null for unknown, non-ASCII,
// empty or over-long names, and for add-ins.
const FunctionRegistration* THashFunc::Find(std::u16string_view name) const {
    return find_in(maps().functions, name);
}

// The same name rules as Find, applied to the add-in map only.
const FunctionRegistration* THashFunc::FindAddIn(std::u16string_view name) const {
    return find_in(maps().add_ins, name);
}

const FunctionRegistration* THashFunc::FindNumber(int number) const {
    // Numbers outside 0 to 367 give null before any indexing; inside that range, gaps in the
    // numbering also give null.
    if (number < 0 || number >= static_cast<int>(maps().by_number.size())) return nullptr;
    // For example, 100 gives the CHOOSE registration and 53 gives null, since no built-in has that
    // number.
    return maps().by_number[static_cast<std::size_t>(number)];
}

// The spans view the static arrays, so they stay valid for the whole program; built-ins come in
// the order of their numbers.
std::span<const FunctionRegistration> THashFunc::BuiltIns() const {
    return kBuiltIns;
}

// A view over the static add-in array, valid for the whole program like BuiltIns.
std::span<const FunctionRegistration> THashFunc::AddIns() const {
    return kAddIns;
}

// A view over the static newer-function array; these entries carry no function number.
std::span<const FunctionRegistration> THashFunc::Newer() const {
    return kNewer;
}
