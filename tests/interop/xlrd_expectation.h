// What python3-xlrd should read in a workbook file, written as the JSON that xlrd_compare.py
// checks the file against.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "compound_oracles.h"

namespace oracles {

// The expectation handed to xlrd_compare.py, written as JSON.
class Expectation {
public:
    Expectation(int biff_version, bool date1904)
        : biff_version_(biff_version), date1904_(date1904) {}

    void sheet(const std::u16string& name, int visibility = 0, int nrows = -1) {
        sheets_.push_back({name, visibility, nrows, {}, {}});
    }
    void number(int row, int col, double v) { cell(row, col, "number", number_text(v)); }
    // A number xlrd may take for a date or not, by its own reading of the format.
    void numeric(int row, int col, double v) { cell(row, col, "numeric", number_text(v)); }
    void date(int row, int col, double v) { cell(row, col, "date", number_text(v)); }
    void text(int row, int col, std::u16string_view v) { cell(row, col, "text", quoted(v)); }
    void boolean(int row, int col, bool v) { cell(row, col, "bool", v ? "true" : "false"); }
    void blank(int row, int col) { cell(row, col, "blank", ""); }
    // An error value by its BIFF code.
    void error(int row, int col, int code) { cell(row, col, "error", std::to_string(code)); }
    void merged(int r1, int r2, int c1, int c2) {  // inclusive corners
        sheets_.back().merged.push_back("[" + std::to_string(r1) + "," + std::to_string(r2 + 1) +
                                        "," + std::to_string(c1) + "," + std::to_string(c2 + 1) +
                                        "]");
    }

    std::string json() const {
        std::string out = "{\"biff_version\":" + std::to_string(biff_version_) +
                          ",\"datemode\":" + (date1904_ ? "1" : "0") + ",\"sheets\":[";
        for (std::size_t i = 0; i < sheets_.size(); ++i) {
            const Sheet& s = sheets_[i];
            out += (i ? "," : "") + std::string("{\"name\":") + quoted(s.name) +
                   ",\"visibility\":" + std::to_string(s.visibility);
            if (s.nrows >= 0) out += ",\"nrows\":" + std::to_string(s.nrows);
            out += ",\"cells\":[" + join(s.cells) + "],\"merged\":[" + join(s.merged) + "]}";
        }
        return out + "]}";
    }

private:
    struct Sheet {
        std::u16string name;
        int visibility;
        int nrows;
        std::vector<std::string> cells;
        std::vector<std::string> merged;
    };

    void cell(int row, int col, const char* kind, const std::string& value) {
        std::string c = "[" + std::to_string(row) + "," + std::to_string(col) + ",\"" + kind + "\"";
        if (!value.empty()) c += "," + value;
        sheets_.back().cells.push_back(c + "]");
    }
    static std::string number_text(double v) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", v);
        return buffer;
    }
    // A JSON string: ASCII as it is, everything else as \u escapes of the UTF-16 code units.
    static std::string quoted(std::u16string_view text) {
        std::string out = "\"";
        for (char16_t c : text) {
            if (c == u'"' || c == u'\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                out += buffer;
            }
        }
        return out + "\"";
    }
    static std::string join(const std::vector<std::string>& parts) {
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i)
            out += (i ? "," : "") + parts[i];
        return out;
    }

    int biff_version_;
    bool date1904_;
    std::vector<Sheet> sheets_;
};

// Runs xlrd_compare.py on the file with the expectation: its exit code 0 when xlrd reads what
// is expected, else 1 with the differences in the output.
inline test_support::CommandResult xlrd_compare(const std::filesystem::path& file,
                                                const Expectation& expected) {
    test_support::TempDir dir;
    test_support::write_file(dir / "expected.json", expected.json());
    return test_support::run_command("/usr/bin/python3 " +
                                     test_support::shell_quote(script("xlrd_compare.py").string()) +
                                     " " + test_support::shell_quote(file.string()) + " " +
                                     test_support::shell_quote((dir / "expected.json").string()));
}

}  // namespace oracles
