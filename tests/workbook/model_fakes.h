// Stand-ins for the layers that plug into the workbook model (formula engine, file readers, BIFF
// writer), small enough to see what the model hands them and what it does with their answers.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "workbook/calculator.h"
#include "workbook/cell_value.h"
#include "workbook/range.h"
#include "workbook/result_codes.h"
#include "workbook/workbook.h"
#include "workbook/workbook_formats.h"

namespace model_fakes {

// A formula of the fake engine: a number literal, or a cell name on the formula's sheet, or
// FAIL (cannot be evaluated) or EMPTY (evaluates to nothing).
struct FakeFormula : IXLSCompiledFormula {
    std::u16string text;
    int sheet_id = 0;
    int* evaluations = nullptr;
    std::unique_ptr<IXLSCompiledFormula> Clone() const override {
        return std::make_unique<FakeFormula>(*this);
    }
};

class FakeCalculator : public IXLSCalculator {
public:
    explicit FakeCalculator(TXLSWorkbook& workbook, int* evaluations)
        : workbook_(workbook), evaluations_(evaluations) {}

    std::unique_ptr<IXLSCompiledFormula> Compile(std::u16string_view text, int sheet_id) override {
        const bool literal =
            !text.empty() && text.find_first_not_of(u"0123456789.") == std::u16string_view::npos;
        if (!literal && !parse_cell_name(text) && text != u"FAIL" && text != u"EMPTY") return {};
        auto formula = std::make_unique<FakeFormula>();
        formula->text = std::u16string(text);
        formula->sheet_id = sheet_id;
        formula->evaluations = evaluations_;
        return formula;
    }

    int Evaluate(const IXLSCompiledFormula& compiled, int sheet_index, int, int,
                 Variant& result) override {
        const auto& formula = static_cast<const FakeFormula&>(compiled);
        if (formula.evaluations) ++*formula.evaluations;
        if (formula.text == u"FAIL") return workbook_codes::kFormulaNotEvaluated;
        if (formula.text == u"EMPTY") {
            result = Variant();
            return workbook_codes::kOk;
        }
        if (auto position = parse_cell_name(formula.text)) {
            IXLSWorksheet& sheet = *workbook_.Worksheets().Item(sheet_index);
            TXLSCellRef* cell = sheet.CellStore().FindCell(position->first, position->second);
            if (!cell) {
                result = Variant::null();
                return workbook_codes::kOk;
            }
            if (IXLSCompiledFormula* inner = sheet.CellStore().Formula(*cell)) {
                return evaluate_formula(sheet, *inner, position->first, position->second, result);
            }
            result = ReadCellValue(*cell, sheet);
            return workbook_codes::kOk;
        }
        std::string digits(formula.text.begin(), formula.text.end());
        result = Variant(std::stod(digits));
        return workbook_codes::kOk;
    }

    std::unique_ptr<IXLSCompiledFormula> CopyFormula(const IXLSCompiledFormula& formula, int,
                                                     int) override {
        return formula.Clone();
    }

private:
    TXLSWorkbook& workbook_;
    int* evaluations_;
};

// Registers the fake calculator for the test's lifetime; counts evaluations.
class WithFakeCalculator {
public:
    WithFakeCalculator()
        : scope_(WorkbookFormats{{}, {}, {}, [this](TXLSWorkbook& book) {
                                     return std::make_unique<FakeCalculator>(book, &evaluations);
                                 }}) {}
    int evaluations = 0;

private:
    ScopedWorkbookFormats scope_;
};

// What a fake reader was asked.
struct ReaderLog {
    std::vector<std::string> calls;  // "file:<name>:<password>" or "stream:<first bytes>"
};

// A reader that records its call, empties the workbook, adds one sheet named after itself and
// answers `result`.
class FakeReader : public IXLSFileReader {
public:
    FakeReader(ReaderLog& log, std::u16string name, int result, int format)
        : log_(log), name_(std::move(name)), result_(result), format_(format) {}

    int ReadFile(TXLSWorkbook& workbook, const std::u16string& file_name,
                 const std::u16string& password) override {
        log_.calls.push_back("file:" + narrow(file_name) + ":" + narrow(password));
        return fill(workbook);
    }
    int ReadStream(TXLSWorkbook& workbook, std::istream& stream,
                   const std::u16string& password) override {
        std::string head(4, '\0');
        stream.read(head.data(), 4);
        log_.calls.push_back("stream:" + head.substr(0, static_cast<std::size_t>(stream.gcount())) +
                             ":" + narrow(password));
        return fill(workbook);
    }
    int FileFormat() const override { return format_; }

private:
    static std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
    int fill(TXLSWorkbook& workbook) {
        workbook.ResetContents();
        workbook.Worksheets().Add()->SetName(name_);
        return result_;
    }

    ReaderLog& log_;
    std::u16string name_;
    int result_;
    int format_;
};

// A writer that records its calls and writes the marker text "BIFF<format>".
class FakeWriter : public IXLSFileWriter {
public:
    explicit FakeWriter(std::vector<std::string>& log) : log_(log) {}
    int WriteFile(TXLSWorkbook&, const std::u16string& file_name, int format) override {
        log_.push_back("file:" + std::string(file_name.begin(), file_name.end()) + ":" +
                       std::to_string(format));
        return workbook_codes::kOk;
    }
    int WriteStream(TXLSWorkbook&, std::ostream& stream, int format) override {
        log_.push_back("stream:" + std::to_string(format));
        stream << "BIFF" << format;
        return workbook_codes::kOk;
    }

private:
    std::vector<std::string>& log_;
};

}  // namespace model_fakes
