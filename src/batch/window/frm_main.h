// TfrmMain (unit UfrmMain): Taskwell's task list window. It lists the saved tasks and starts the
// three flows (new task, run task, delete task), each inside its button's handler with modal
// dialogs made just before use and freed right after; a task is renamed by editing its caption.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "batch/task_file.h"
#include "batch/window/form_support.h"
#include "ui/prompts.h"

class QKeyEvent;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QShowEvent;

namespace main_form_text {
inline constexpr char16_t kApplicationTitle[] = u"NorvaneEXCEL转DBF工具";
inline constexpr char16_t kCaption[] = u"Taskwell";
inline constexpr char16_t kOpenFilter[] =
    u"Excel 工作簿 (*.xls *.xlsx)|*.xls;*.xlsx|Excel 文件 (*.xls)|*.xls|所有文件 (*.*)|*.*";
inline constexpr char16_t kSaveFilter[] = u"表 (*.dbf)|*.dbf";
inline constexpr char16_t kSaveTaskCaption[] = u"保存任务";
inline constexpr char16_t kSaveTaskPrompt[] = u"请输入任务名称";
inline constexpr char16_t kTaskExists[] = u"%1 已存在, 请重新输入";
inline constexpr char16_t kDiscardTask[] = u"不保存任务？本次的字段设置将丢失";
inline constexpr char16_t kSelectTask[] = u"请先选择一个任务";
inline constexpr char16_t kDeleteQuestion[] = u"您确定删除任务 %1 吗?";
inline constexpr char16_t kRenamedTaskExists[] = u"任务 %1 已经存在";
// Task names the list could not show or a file name cannot hold.
inline constexpr char16_t kEmptyTaskName[] = u"任务名称不能为空，请输入名称";
inline constexpr char16_t kTaskNameLeadingDot[] = u"任务名称不能以“.”开头，请换一个名称";
inline constexpr char16_t kTaskNameBadCharacter[] =
    u"任务名称不能含有 \\ / : * ? \" < > | 或换行等控制字符，请换一个名称";
// %1 the old name, %2 the new one, %3 why.
inline constexpr char16_t kRenameFailed[] = u"任务 %1 没有改名为 %2：%3";
inline constexpr char16_t kRenameTargetExists[] = u"任务文件夹中已有这个名字的文件或文件夹";
inline constexpr char16_t kRenameSourceGone[] = u"任务文件已不在任务文件夹中";
inline constexpr char16_t kRenameNameTooLong[] = u"名称太长";
inline constexpr char16_t kRenameNotPermitted[] = u"没有修改任务文件夹的权限";
inline constexpr char16_t kRenameRefused[] = u"系统拒绝了改名";
// %1 the task, %2 the folder.
inline constexpr char16_t kTaskNotWritten[] =
    u"任务 %1 没有保存：任务文件夹 %2 无法写入（磁盘已满或没有写入权限）。请处理后重新输入名称";
// %1 the task, %2 the field, %3 the column, %4 why.
inline constexpr char16_t kTaskMappingRefused[] = u"任务 %1 没有保存：第 %3 列的字段 %2：%4";
inline constexpr char16_t kTaskUnreadable[] =
    u"无法读取任务 %1：任务文件不存在、无法读取或内容已损坏。请删除这个任务后重新建立";
// %1 the task, %2 the field, %3 the column, %4 why.
inline constexpr char16_t kTaskMappingBad[] =
    u"任务 %1 的第 %3 列的字段 %2 不能建表：%4。请删除这个任务后重新建立";
// The save dialog's choice that cannot be the table; %1 is the path.
inline constexpr char16_t kTableIsFolder[] =
    u"“%1”是一个文件夹，不能用作表文件。请在文件夹中选择或输入一个文件名";
inline constexpr char16_t kTableIsWorkbook[] =
    u"“%1”就是要导入的工作簿，用作表文件会覆盖它。请另选一个文件名";
inline constexpr char16_t kTableWithoutName[] = u"请输入表的文件名";
}  // namespace main_form_text

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // `task_folder` is the folder of the task files; empty means the suite's (task_folder()).
    explicit TfrmMain(Prompts& prompts, std::string task_folder = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    QListWidget* LvTask = nullptr;
    QWidget* PnlBottom = nullptr;
    QPushButton* BtnAdd = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BtnDel = nullptr;
    QPushButton* BtnExit = nullptr;
    FileRequest OpenDlg;
    FileRequest SaveDlg;

    // The values of the flow under way (they stay until the next flow, but for the password).
    QString FExcelFile;
    QString FDbfFile;
    QString FSheetName;
    QString FPassword;  // the workbook's password; in memory during its flow only
    int FStartRow = 0;
    int FEndRow = 0;
    int FStartCol = 0;
    int FEndCol = 0;
    // The task file name of each list item, at the item's index.
    QStringList FileList;

    // How the flows show their dialogs modally (tests answer the dialogs in the user's place).
    ModalRunner run_modal = exec_modal;

    const std::string& task_folder() const { return task_folder_; }

public slots:
    void FormShow();
    void LoadTaskList();
    void BtnAddClick();
    void BitBtn1Click();
    void BtnDelClick();
    void BtnExitClick();

public:
    // The user finished editing Item's caption with the text S, which the handler may set back.
    void LvTaskEdited(QListWidgetItem* Item, QString& S);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build_form();
    // The flows' bodies; what they raise is shown by the default error display.
    void add_task();
    void run_task();
    // Shows the Excel parameters dialog for FExcelFile and takes its values; false unless OK.
    bool take_excel_parameters();
    // Shows the mapping dialog, proposing a mapping or showing `kept`; true when it ends with OK.
    bool map_fields(const std::optional<std::vector<RecTaskwell>>& kept);
    // Shows the save dialog in the workbook's folder until it gives a table that can be written
    // (not a folder, not the workbook); false when it is cancelled.
    bool choose_table();
    // Shows the import dialog with the flow's values; true when it ends with OK.
    bool import_table();
    // Asks for the new task's name until it is saved, or the user agrees to discard the task.
    void save_new_task();
    // Why a name typed for a task cannot be one (empty when it can).
    QString task_name_refusal(const QString& name) const;
    template <typename Flow>
    void guarded(Flow&& flow);
    PromptAnswer say(const QString& text, PromptIcon icon,
                     PromptButtons buttons = PromptButtons::ok);

    Prompts& prompts_;
    std::string task_folder_;
};
