// The words of the import run, in Chinese as its users read them: the dialog's fixed texts, the
// summaries of a finished and a stopped run, and every failure the run reports, each saying what
// is wrong, where (row, column, field, file) and what to do.
#pragma once

#include <exception>
#include <string>
#include <string_view>

// The fixed texts of the import dialog.
namespace import_text {
inline constexpr std::u16string_view kCaption = u"导入进度";
inline constexpr std::u16string_view kStopQuestion = u"您确定要停止导入吗?";
inline constexpr std::u16string_view kStopButton = u"停止导入";

// Summaries; %1 the count of records, %2 the time the run took.
inline constexpr std::u16string_view kFinished = u"本次共导入 %1 条记录, 耗时：%2";
inline constexpr std::u16string_view kStopped = u"导入已停止，表中有 %1 条记录, 耗时：%2";
inline constexpr std::u16string_view kStoppedBeforeFirstRow =
    u"导入已停止，没有导入任何记录，表文件没有改动";
// The line after a failure's message: where the table stands.
inline constexpr std::u16string_view kRowsKept = u"出错之前导入的 %1 条记录已保存在表中。";
inline constexpr std::u16string_view kTableUnchanged = u"表文件没有改动。";

// A cell: %1 row, %2 column, %3 field name.
inline constexpr std::u16string_view kCellPlace = u"第 %1 行第 %2 列（字段 %3）";
// After the cell's place.
inline constexpr std::u16string_view kNotANumber =
    u"的值 '%1' 不是数字，请改正这个单元格，或把字段类型改为字符型";
inline constexpr std::u16string_view kTextTooLong =
    u"的文字有 %1 字节，字段宽度只有 %2 字节，请加大字段宽度";
inline constexpr std::u16string_view kNumberTooWide =
    u"的数值 %1 放不进宽度 %2、小数 %3 位的字段，请加大字段宽度";
inline constexpr std::u16string_view kNotADate =
    u"的值 '%1' 不是日期，请改正这个单元格，或把字段类型改为字符型";

inline constexpr std::u16string_view kStartRowOutside =
    u"起始行 %1 不在 1 到 1048576 之间，请改正起始行";
inline constexpr std::u16string_view kEndRowOutside =
    u"结束行 %1 不能小于起始行 %2，也不能大于 1048576，请改正结束行";
inline constexpr std::u16string_view kNoImportedColumn =
    u"任务中没有要导入的列，请在字段映射中至少选择一列导入";
// %1 the Excel column of the entry, %2 the mapping's own words.
inline constexpr std::u16string_view kBadMappingEntry = u"任务中 Excel 第 %1 列的设置有误：%2";
inline constexpr std::u16string_view kBadColumnNumber =
    u"任务中字段 %1 的 Excel 列号 %2 无效，列号必须在 1 到 16384 之间";

inline constexpr std::u16string_view kNoFileName = u"%1 没有文件名，请指定一个表文件";
inline constexpr std::u16string_view kOutputIsFolder = u"%1 是一个文件夹，请指定一个表文件";
inline constexpr std::u16string_view kOutputIsWorkbook =
    u"%1 就是要读取的工作簿，请给表另取一个文件名";
inline constexpr std::u16string_view kPathNotInCodePage =
    u"表的路径 %1 含有代码页 %2 中没有的字符，请换一个文件名或文件夹";
inline constexpr std::u16string_view kPathHasQuote = u"表的路径 %1 含有双引号，请换一个文件名";
inline constexpr std::u16string_view kTableBusy =
    u"表 %1 正在被另一个导入或其他程序使用，本次导入没有执行；请等它结束后再试";
// %1 the folder, %2 the reason (system_reason_text).
inline constexpr std::u16string_view kCannotWriteFolder = u"无法在文件夹 %1 中写入表：%2";
inline constexpr std::u16string_view kTableWriteFailed =
    u"写入表文件 %1 时出错，请检查磁盘空间和写入权限";

inline constexpr std::u16string_view kWorkbookMissing = u"找不到工作簿 %1，请检查文件名";
inline constexpr std::u16string_view kWorkbookUnreadable =
    u"无法打开工作簿 %1：它不是能读取的 Excel 工作簿，或者文件已损坏";
inline constexpr std::u16string_view kPasswordMissing = u"工作簿 %1 有密码保护，请给出它的密码";
inline constexpr std::u16string_view kPasswordWrong = u"工作簿 %1 的密码不正确，请输入正确的密码";
inline constexpr std::u16string_view kNoSuchSheet =
    u"工作簿 %1 中没有名为 %2 的工作表，请选择另一张工作表";
inline constexpr std::u16string_view kOutOfMemory = u"内存不足，导入无法继续";
inline constexpr std::u16string_view kUnexpected = u"导入时发生意外错误：%1";
}  // namespace import_text

// A failure of the run, its message already in the user's words.
class ImportFailure : public std::exception {
public:
    explicit ImportFailure(std::u16string message) : message_(std::move(message)) {}
    const std::u16string& message() const { return message_; }
    const char* what() const noexcept override { return "import failure"; }

private:
    std::u16string message_;
};

// The pattern with %1, %2, ... replaced by the arguments in order.
std::u16string fill_in(std::u16string_view pattern,
                       std::initializer_list<std::u16string_view> arguments);
std::u16string count_text(long long n);

// "当前导入行号：%d" with the row.
std::u16string import_status_text(int row);
// The finished run's summary with the count and the elapsed time.
std::u16string import_summary_text(long long count, std::u16string_view elapsed);
// The stopped run's summary: the records the table holds and the elapsed time, or, with none,
// that nothing changed.
std::u16string import_stopped_text(long long count, std::u16string_view elapsed);
// A failure's message and, on a line of its own, where the table stands: the rows kept, or
// unchanged when there were none.
std::u16string import_failure_text(std::u16string_view why, long long count);
// "第 12 行第 3 列（字段 单价）"; the field name in the ANSI code page.
std::u16string cell_place_text(int row, int col, std::string_view field_name, int code_page);
// Why the system refused to write, by its errno, in a few words.
std::u16string system_reason_text(int error_number);
