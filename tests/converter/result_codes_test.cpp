// Every result code a layer names in its result_codes.h has its words, in the layer's own
// describe and, once the formats are registered, in the one describe every user message goes
// through. The codes are read from the headers themselves, so a code added later is walked too.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

#include "biff/result_codes.h"
#include "converter/format_registration.h"
#include "platform/result_codes.h"
#include "support/test_support.h"
#include "textexport/result_codes.h"
#include "workbook/result_codes.h"
#include "xlsx/result_codes.h"

namespace {

using Describe = std::string_view (*)(int);

// The describe of each layer that names codes, by folder.
const std::map<std::string, Describe>& layers() {
    static const std::map<std::string, Describe> all{
        {"platform", &platform_codes::describe}, {"textexport", &textexport_codes::describe},
        {"workbook", &workbook_codes::describe}, {"biff", &biff_codes::describe},
        {"xlsx", &xlsx_codes::describe},
    };
    return all;
}

// The named codes of a result_codes.h: each "constexpr int kName = value;".
std::map<std::string, int> named_codes(const std::filesystem::path& header) {
    std::ifstream in(header);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    static const std::regex code(R"(constexpr\s+int\s+(k\w+)\s*=\s*(-?\d+)\s*;)");
    std::map<std::string, int> codes;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), code);
         it != std::sregex_iterator(); ++it)
        codes[(*it)[1]] = std::stoi((*it)[2]);
    return codes;
}

}  // namespace

TEST(ResultCodes, EveryNamedCodeOfEveryLayerHasItsText) {
    register_workbook_formats();
    int headers = 0;
    for (const auto& folder :
         std::filesystem::directory_iterator(test_support::source_dir() / "src")) {
        const std::filesystem::path header = folder.path() / "result_codes.h";
        if (!std::filesystem::exists(header)) continue;
        ++headers;
        const std::string name = folder.path().filename().string();
        const auto layer = layers().find(name);
        ASSERT_NE(layer, layers().end())
            << name << "/result_codes.h names codes, but this test does not know its describe";
        const std::map<std::string, int> codes = named_codes(header);
        EXPECT_FALSE(codes.empty()) << name;
        for (const auto& [code_name, value] : codes) {
            SCOPED_TRACE(name + "_codes::" + code_name + " = " + std::to_string(value));
            EXPECT_FALSE(layer->second(value).empty()) << "the layer's describe has no text";
            EXPECT_FALSE(workbook_codes::describe(value).empty()) << "not registered";
            EXPECT_EQ(workbook_codes::result_text(value).rfind("code ", 0), std::string::npos);
        }
    }
    EXPECT_EQ(headers, static_cast<int>(layers().size()));
}

TEST(ResultCodes, UnknownCodesHaveNoTextButAUserMessage) {
    register_workbook_formats();
    for (const auto& [name, describe] : layers())
        EXPECT_TRUE(describe(-987654).empty()) << name;
    EXPECT_TRUE(workbook_codes::describe(-987654).empty());
    EXPECT_EQ(workbook_codes::result_text(-987654), "code -987654");
    // A code only a registered layer names reads as that layer's words.
    EXPECT_EQ(workbook_codes::describe(biff_codes::kWrongPassword),
              biff_codes::describe(biff_codes::kWrongPassword));
}
