// xls2dbf sheets: one line per sheet — index, name, visibility, used range, active mark.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/workbook_input.h"
#include "platform/code_page.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"

namespace {

// A Visible value of 1 is hidden and 2 is veryhidden; any other value, 0 included, is shown as
// visible.
const char* visibility_text(int visible) {
    switch (visible) {
        case 1:
            return "hidden";
        case 2:
            return "veryhidden";
        default:
            return "visible";
    }
}

// A JSON string literal of UTF-8 text: quotes, backslashes and control characters escaped.
std::string json_string(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            const char* digits = "0123456789abcdef";
            out += "\\u00";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

struct SheetLine {
    int index = 0;
    std::string name;  // UTF-8
    const char* visibility = "";
    std::string used;  // "A1:J41"
    bool active = false;
};

void print_json(const std::vector<SheetLine>& lines) {
    std::string out = "[";
    for (const SheetLine& s : lines) {
        // The comma test relies on the indexes running 1, 2, 3… in order, as run_sheets fills
        // them, so every object after the first is preceded by a comma.
        if (s.index > 1) out += ",";
        out += "\n  {\"index\": " + std::to_string(s.index) + ", \"name\": " + json_string(s.name) +
               ", \"visibility\": \"" + s.visibility + "\", \"used_range\": \"" + s.used +
               "\", \"active\": " + (s.active ? "true" : "false") + "}";
    }
    // An empty list prints as [] on a single line.
    out += lines.empty() ? "]\n" : "\n]\n";
    std::cout << out;
}

int run_sheets(const CommandLine& cl) {
    auto book = open_workbook(cl, "sheets");
    if (!book) return kExitFailed;
    IXLSWorkSheets& sheets = book->Worksheets();
    std::vector<SheetLine> lines;
    for (int i = 1; i <= sheets.Count(); ++i) {
        IXLSWorksheet* sheet = sheets.Item(i);
        std::u16string used = sheet->UsedRange()->Address();
        // A used range of one cell has an address without a colon, such as "A1", which becomes
        // "A1:A1" so that every line shows a range.
        if (used.find(u':') == std::u16string::npos) used += u":" + used;
        lines.push_back({i, CodePage::utf16_to_utf8(sheet->Name()),
                         visibility_text(sheet->Visible()), CodePage::utf16_to_utf8(used),
                         sheet == sheets.ActiveSheet()});
    }
    if (cl.has("--json")) {
        print_json(lines);
    } else {
        for (const SheetLine& s : lines)
            std::cout << s.index << '\t' << s.name << '\t' << s.visibility << '\t' << s.used << '\t'
                      << (s.active ? "active" : "-") << '\n';
    }
    exit_without_teardown(kExitOk);
}

}  // namespace

const CommandSpec& sheets_command() {
    static const CommandSpec spec{
        "sheets",
        "WORKBOOK [--password PW] [--json] [--strict]",
        "Lists the sheets of a workbook.\n"
        "One line per sheet, tab-separated: index, name, visible|hidden|veryhidden, used range\n"
        "(A1:J41), active|-; with --json one array of objects with the same facts.",
        {"WORKBOOK"},
        {{"--password", "PW", "password of an encrypted workbook"},
         {"--json", "", "print a JSON array (index, name, visibility, used_range, active)"},
         kStrictOption},
        run_sheets};
    return spec;
}
