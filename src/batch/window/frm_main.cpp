// TfrmMain: the form, the task list and the three flows.
#include "batch/window/frm_main.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <exception>
#include <system_error>
#include <utility>

#include "batch/config_lib.h"
#include "batch/mapping_check.h"
#include "batch/window/frm_dbf.h"
#include "batch/window/frm_excel.h"
#include "batch/window/frm_import.h"
#include "platform/output_path.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

namespace {

// Hands a finished caption edit to the window, which may set the text back, before it is stored.
class CaptionEditor final : public QStyledItemDelegate {
public:
    // The delegate is parented to the list, so the list's object tree deletes it along with the
    // list.
    CaptionEditor(TfrmMain& form, QListWidget& list)
        : QStyledItemDelegate(&list), form_(form), list_(list) {}

    // Passes the editor's text by reference to LvTaskEdited, and then stores whatever text comes
    // back. A refused rename therefore puts the old caption back into the model. Editors that are
    // not a QLineEdit fall back to the default storing.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line == nullptr) return QStyledItemDelegate::setModelData(editor, model, index);
        QString text = line->text();
        // A QListWidget has one column, so the index's row is enough to find the item being
        // edited.
        form_.LvTaskEdited(list_.item(index.row()), text);
        model->setData(index, text, Qt::EditRole);
    }

private:
    TfrmMain& form_;
    QListWidget& list_;
};

// Compares the UTF-8 forms of both names through ascii_equal_ignore_case. Both the duplicate
// checks of save_new_task and those of LvTaskEdited go through it.
bool same_name(const QString& a, const QString& b) {
    return ascii_equal_ignore_case(a.toStdString(), b.toStdString());
}

// The extension is built from kTaskExtension's bytes read as Latin-1, with an explicit length, so
// it needs no terminating zero.
QString task_extension() {
    return QString::fromLatin1(kTaskExtension.data(),
                               static_cast<qsizetype>(kTaskExtension.size()));
}

}  // namespace

// An empty folder argument falls back to the free function ::task_folder(). The leading :: selects
// that function rather than anything in the class scope.
TfrmMain::TfrmMain(Prompts& prompts, std::string task_folder, QWidget* parent)
    : QWidget(parent), prompts_(prompts), task_folder_(std::move(task_folder)) {
    if (task_folder_.empty()) task_folder_ = ::task_folder();
    build_form();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::build_form() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(qtext(main_form_text::kCaption));
    fix_border(*this, Qt::Window);

    LvTask = new QListWidget(this);
    LvTask->setObjectName(QStringLiteral("LvTask"));
    LvTask->setViewMode(QListView::ListMode);
    // With wrapping on and a top-to-bottom flow, items fill a column and then continue in the next
    // one. Adjust re-lays them out when the list is resized.
    LvTask->setFlow(QListView::TopToBottom);  // list style: columns filled top to bottom
    LvTask->setWrapping(true);
    LvTask->setResizeMode(QListView::Adjust);
    // Renaming starts when an already selected item is clicked again or when the platform's edit
    // key is pressed. The items also need the editable flag set in LoadTaskList.
    LvTask->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    LvTask->setItemDelegate(new CaptionEditor(*this, *LvTask));

    PnlBottom = new QWidget(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    // Every bottom button uses autoDefault off, so Enter does not press it, and shares a minimum
    // width of 96.
    const auto button = [&](const char* name, const char16_t* text) {
        auto* result = new QPushButton(qtext(text), PnlBottom);
        result->setObjectName(QString::fromLatin1(name));
        result->setAutoDefault(false);
        result->setMinimumWidth(96);
        return result;
    };
    BtnAdd = button("BtnAdd", u"新建任务");
    BitBtn1 = button("BitBtn1", u"执行任务");
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    BtnDel = button("BtnDel", u"删除任务");
    BtnExit = button("BtnExit", u"退出");
    auto* buttons = new QHBoxLayout(PnlBottom);
    buttons->setContentsMargins(8, 8, 8, 8);
    for (QPushButton* b : {BtnAdd, BitBtn1, BtnDel, BtnExit})
        buttons->addWidget(b);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(LvTask, 1);
    page->addWidget(PnlBottom);
    // The window has a fixed 520 by 360 size, and it is centred only after that size is set.
    setFixedSize(520, 360);
    centre_on_screen(*this);

    OpenDlg.filter = qtext(main_form_text::kOpenFilter);
    SaveDlg.filter = qtext(main_form_text::kSaveFilter);
    // The default extension is added when the user types a table name without one.
    SaveDlg.default_extension = QStringLiteral("dbf");

    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BtnDel, &QPushButton::clicked, this, [this] { BtnDelClick(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { BtnExitClick(); });
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. Only shows requested by the program reload the task list.
void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

// Esc goes through the exit button, so it ends the same way a click on 退出 does.
void TfrmMain::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        BtnExit->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmMain::FormShow() {
    LoadTaskList();
}

// Clears and refills the list widget and FileList in the same order, so row i of LvTask always
// matches FileList[i]. LvTaskEdited relies on that match.
void TfrmMain::LoadTaskList() {
    LvTask->clear();
    FileList.clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const std::string& name : ::LoadTaskList(task_folder_)) {
        const QString caption = QString::fromStdString(name);
        auto* item = new QListWidgetItem(icon, caption, LvTask);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        FileList << caption;
    }
}

// Runs one flow and shows any std::exception it throws with show_default_error, passing the
// workbook path as well. The password is cleared whether the flow returned normally or threw such
// an exception.
template <typename Flow>
void TfrmMain::guarded(Flow&& flow) {
    try {
        std::forward<Flow>(flow)();
    } catch (const std::exception& e) {
        show_default_error(prompts_, this, window_error_text(e, FExcelFile));
    }
    FPassword.clear();  // never kept beyond its flow
}

// All of this window's prompts carry the main caption and are centred on this window.
PromptAnswer TfrmMain::say(const QString& text, PromptIcon icon, PromptButtons buttons) {
    return prompts_.titled_message(this, qtext(main_form_text::kCaption), text, icon, buttons);
}

void TfrmMain::BtnAddClick() {
    guarded([this] { add_task(); });
}

void TfrmMain::BitBtn1Click() {
    guarded([this] { run_task(); });
}

// Copies the dialog's values only when it returns Accepted. The dialog and its own server instance
// are destroyed when this function returns.
bool TfrmMain::take_excel_parameters() {
    TfrmExcel excel(prompts_, this);
    excel.SetFileName(FExcelFile);
    if (excel.ShowModal(run_modal) != QDialog::Accepted) return false;
    FSheetName = excel.SheetName();
    FStartRow = excel.StartRow();
    FEndRow = excel.EndRow();
    FStartCol = excel.StartCol();
    FEndCol = excel.EndCol();
    FPassword = excel.Password();
    return true;
}

// When kept holds a mapping, it is handed to the mapping dialog together with the Excel
// parameters; otherwise the dialog gets an empty optional.
bool TfrmMain::map_fields(const std::optional<std::vector<RecTaskwell>>& kept) {
    TfrmDbf mapping(prompts_, this);
    mapping.FExcelFile = FExcelFile;
    mapping.FSheetName = FSheetName;
    mapping.FPassword = FPassword;
    mapping.FStartRow = FStartRow;
    mapping.FEndRow = FEndRow;
    mapping.FStartCol = FStartCol;
    mapping.FEndCol = FEndCol;
    mapping.FKeptMap = kept;
    return mapping.ShowModal(run_modal) == QDialog::Accepted;
}

// Proposes the workbook's folder and name: for /data/a.b.xlsx the save dialog opens in /data with
// a.b.dbf filled in. Each refused choice is explained, and then the dialog is shown again.
// Cancelling returns false.
bool TfrmMain::choose_table() {
    using namespace main_form_text;
    const QFileInfo workbook(FExcelFile);
    SaveDlg.directory = workbook.absolutePath();
    SaveDlg.file_name = workbook.completeBaseName() + QStringLiteral(".dbf");
    for (;;) {
        const std::optional<QString> table = prompts_.save_file(this, SaveDlg);
        if (!table) return false;
        // A value from output_refusal means the path was refused. The branches below only choose
        // the warning to show.
        if (!output_refusal(table->toStdString(), FExcelFile.toStdString())) {
            FDbfFile = *table;
            return true;
        }
        const QFileInfo chosen(*table);
        if (missing_file_name(table->toStdString())) {
            say(qtext(kTableWithoutName), PromptIcon::warning);
        } else if (chosen.isDir()) {
            say(qtext(kTableIsFolder).arg(*table), PromptIcon::warning);
            // The next dialog opens inside the chosen folder, so only a file name is left to type.
            SaveDlg.directory = chosen.absoluteFilePath();  // the folder meant, a name in it
        } else {
            say(qtext(kTableIsWorkbook).arg(*table), PromptIcon::warning);
        }
    }
}

// The import dialog returns Accepted for every run that did not fail, including a run the user
// stopped.
bool TfrmMain::import_table() {
    TfrmImport import(prompts_, this);
    import.FExcelFile = FExcelFile;
    import.FDbfFile = FDbfFile;
    import.FSheetName = FSheetName;
    import.FPassword = FPassword;
    import.FStartRow = FStartRow;
    import.FEndRow = FEndRow;
    import.FStartCol = FStartCol;
    import.FEndCol = FEndCol;
    return import.ShowModal(run_modal) == QDialog::Accepted;
}

// Cancelling at the open dialog, the Excel parameters, the mapping or the save dialog abandons the
// new task without saving it.
void TfrmMain::add_task() {
    const std::optional<QString> workbook = prompts_.open_file(this, OpenDlg);
    if (!workbook) return;
    FExcelFile = *workbook;
    if (!take_excel_parameters()) return;
    // A run that fails goes back to the mapping as the user left it, then to the save dialog,
    // until a run ends with OK (a run the user stopped too, so that its task can be saved).
    std::optional<std::vector<RecTaskwell>> kept;
    for (;;) {
        if (!map_fields(kept)) return;
        if (!choose_table()) return;
        if (import_table()) break;
        // The mapping from the failed run is passed back in on the next pass of the loop.
        kept = FieldMap;
    }
    save_new_task();
}

// Returns an empty string when the name is acceptable, or otherwise the warning text for the first
// problem found.
QString TfrmMain::task_name_refusal(const QString& name) const {
    using namespace main_form_text;
    const std::optional<TaskNameProblem> problem = task_name_problem(name.toStdString());
    if (!problem) return {};
    switch (*problem) {
        case TaskNameProblem::empty:
            return qtext(kEmptyTaskName);
        case TaskNameProblem::leading_dot:
            return qtext(kTaskNameLeadingDot);
        case TaskNameProblem::bad_character:
            return qtext(kTaskNameBadCharacter);
    }
    // Reached only for a value outside the three enumerators, which is treated as no problem.
    return {};
}

// Keeps asking until a name is saved, the user agrees to discard the task, or the mapping itself
// is refused.
void TfrmMain::save_new_task() {
    using namespace main_form_text;
    QString typed;
    for (;;) {
        const std::optional<QString> answer =
            prompts_.input(this, qtext(kSaveTaskCaption), qtext(kSaveTaskPrompt), typed);
        // On cancel, typed keeps the previous text, so the prompt is shown again with it.
        if (answer) typed = *answer;  // the prompt comes back with what was typed
        const QString name = answer ? trim_text(*answer) : QString();
        if (name.isEmpty()) {
            // OK discards the task. Cancel goes back to the name prompt.
            if (say(qtext(kDiscardTask), PromptIcon::question, PromptButtons::ok_cancel) ==
                PromptAnswer::ok)
                return;
            continue;
        }
        if (const QString refusal = task_name_refusal(name); !refusal.isEmpty()) {
            say(refusal, PromptIcon::warning);
            continue;
        }
        // The stored file name is the trimmed name plus the task extension. It is compared without
        // regard to ASCII case with every name in FileList.
        const QString file = name + task_extension();
        bool taken = false;
        for (const QString& listed : FileList)
            taken = taken || same_name(listed, file);
        if (taken) {
            say(qtext(kTaskExists).arg(name), PromptIcon::information);
            continue;
        }
        try {
            save_task(task_folder_, name.toStdString(), FieldMap);
        } catch (const TaskMappingError& e) {
            // The dialog refused such mappings already; asking for another name would not help.
            const RecTaskwell& entry = FieldMap[e.problem().entry];
            say(qtext(kTaskMappingRefused)
                    .arg(name, from_ansi(entry.FieldName), QString::number(entry.ColNo),
                         qtext(e.problem().message)),
                PromptIcon::error);
            return;
        } catch (const TaskFileError&) {
            // The mapping of the run just made is not lost: the name is asked again.
            say(qtext(kTaskNotWritten).arg(name, QString::fromStdString(task_folder_)),
                PromptIcon::error);
            continue;
        }
        // Reloading the list shows the new task and keeps FileList aligned with the list widget.
        LoadTaskList();
        return;
    }
}

void TfrmMain::run_task() {
    using namespace main_form_text;
    QListWidgetItem* selected = LvTask->currentItem();
    // The current item can be deselected, for example by a ctrl-click, so it must also be checked
    // for being selected.
    if (selected == nullptr || !selected->isSelected()) {
        say(qtext(kSelectTask), PromptIcon::information);
        return;
    }
    const QString task = selected->text();
    const std::optional<QString> workbook = prompts_.open_file(this, OpenDlg);
    if (!workbook) return;
    FExcelFile = *workbook;
    if (!take_excel_parameters()) return;
    // The stored mapping is used as it is: its column numbers refer to any workbook chosen.
    FieldMap.clear();  // a task that cannot be read is not run
    try {
        FieldMap = load_task(task_folder_, task.toStdString());
    } catch (const TaskFileError&) {
        say(qtext(kTaskUnreadable).arg(task), PromptIcon::error);
        return;
    }
    // A task file edited by hand may hold what no table takes; the run would fail on it.
    if (const auto problem = mapping_problem(FieldMap, regional_settings().ansi_code_page)) {
        const RecTaskwell& entry = FieldMap[problem->entry];
        say(qtext(kTaskMappingBad)
                .arg(task, from_ansi(entry.FieldName), QString::number(entry.ColNo),
                     qtext(problem->message)),
            PromptIcon::error);
        return;
    }
    if (!choose_table()) return;
    // The result is not needed here: nothing follows the run in this flow.
    import_table();
}

// Nothing happens without a selected item. Deletion happens only after OK.
void TfrmMain::BtnDelClick() {
    QListWidgetItem* selected = LvTask->currentItem();
    if (selected == nullptr || !selected->isSelected()) return;
    const QString task = selected->text();
    if (say(qtext(main_form_text::kDeleteQuestion).arg(task), PromptIcon::question,
            PromptButtons::ok_cancel) != PromptAnswer::ok)
        return;
    delete_task(task_folder_, task.toStdString());  // its result is not looked at
    LoadTaskList();
}

// S is both the typed text and what the caption becomes. It is set back to the old name on every
// refusal and to the new name after a rename. For example, " report " becomes "report" plus the
// extension before it is checked.
void TfrmMain::LvTaskEdited(QListWidgetItem* Item, QString& S) {
    using namespace main_form_text;
    const int index = LvTask->row(Item);
    // An item with no matching entry in FileList leaves S as it was typed.
    if (index < 0 || index >= FileList.size()) return;
    const QString old_name = FileList[index];
    const auto refuse = [&](const QString& text) {
        say(text, PromptIcon::error);
        S = old_name;  // the task keeps its name and its place in the list
    };
    // The name typed keeps the extension the list shows tasks by.
    QString name = trim_text(S);
    const QString extension = task_extension();
    if (!name.endsWith(extension, Qt::CaseInsensitive)) name += extension;
    // The comparison is exact, so a change in letter case alone still goes on to the rename.
    if (name == old_name) {
        S = old_name;
        return;
    }
    // The rules are checked on the name without its extension, which is the same form that
    // save_new_task checks.
    if (const QString refusal = task_name_refusal(name.chopped(extension.size()));
        !refusal.isEmpty())
        return refuse(refusal);
    // The edited row itself is skipped, so a rename that only changes letter case does not count
    // as a duplicate of itself.
    for (int i = 0; i < LvTask->count(); ++i) {
        if (i == index || !same_name(LvTask->item(i)->text(), name)) continue;
        return refuse(qtext(kRenamedTaskExists).arg(name));
    }
    std::error_code why;
    if (!rename_task(task_folder_, old_name.toStdString(), name.toStdString(), &why)) {
        // Maps the rename's error code to a reason. directory_not_empty is reported the same way
        // as file_exists.
        const char16_t* reason =
            why == std::errc::file_exists || why == std::errc::directory_not_empty
                ? kRenameTargetExists
            : why == std::errc::no_such_file_or_directory ? kRenameSourceGone
            : why == std::errc::filename_too_long         ? kRenameNameTooLong
            : why == std::errc::permission_denied || why == std::errc::operation_not_permitted ||
                    why == std::errc::read_only_file_system
                ? kRenameNotPermitted
                : kRenameRefused;
        return refuse(qtext(kRenameFailed).arg(old_name, name, qtext(reason)));
    }
    // Updating FileList keeps its entry in step with the caption that setModelData stores next.
    FileList[index] = name;
    S = name;
}

// The same path is used by Esc, through BtnExit->click().
void TfrmMain::BtnExitClick() {
    close();
}
