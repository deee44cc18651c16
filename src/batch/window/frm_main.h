// TfrmMain (unit UfrmMain): Taskwell's task list window. It lists the saved tasks and starts the
// three flows (new task, run task, delete task), each inside its button's handler with modal
// dialogs made just before use and freed right after; a task is renamed by editing its caption.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>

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
inline constexpr char16_t kOpenFilter[] = u"Excel 文件 (*.xls)|*.xls|所有文件 (*.*)|*.*";
inline constexpr char16_t kSaveFilter[] = u"表 (*.dbf)|*.dbf";
inline constexpr char16_t kSaveTaskCaption[] = u"保存任务";
inline constexpr char16_t kSaveTaskPrompt[] = u"请输入任务名称";
inline constexpr char16_t kTaskExists[] = u"%1 已存在, 请重新输入";
inline constexpr char16_t kSelectTask[] = u"请先选择一个任务";
inline constexpr char16_t kDeleteQuestion[] = u"您确定删除任务 %1 吗?";
inline constexpr char16_t kRenamedTaskExists[] = u"任务 %1 已经存在";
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

    // The values of the flow under way (they stay until the next flow).
    QString FExcelFile;
    QString FDbfFile;
    QString FSheetName;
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
    // Shows the import dialog with the flow's values; true when it ends with OK.
    bool import_table();
    // Asks for the new task's name until it is saved or the user gives none.
    void save_new_task();
    template <typename Flow>
    void guarded(Flow&& flow);
    PromptAnswer say(const QString& text, PromptIcon icon,
                     PromptButtons buttons = PromptButtons::ok);

    Prompts& prompts_;
    std::string task_folder_;
};
