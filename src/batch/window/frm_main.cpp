// TfrmMain: the form, the task list and the three flows.
#include "batch/window/frm_main.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "batch/config_lib.h"
#include "batch/window/frm_dbf.h"
#include "batch/window/frm_excel.h"
#include "batch/window/frm_import.h"
#include "platform/text_case.h"

namespace {

// Hands a finished caption edit to the window, which may set the text back, before it is stored.
class CaptionEditor final : public QStyledItemDelegate {
public:
    CaptionEditor(TfrmMain& form, QListWidget& list)
        : QStyledItemDelegate(&list), form_(form), list_(list) {}

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line == nullptr) return QStyledItemDelegate::setModelData(editor, model, index);
        QString text = line->text();
        form_.LvTaskEdited(list_.item(index.row()), text);
        model->setData(index, text, Qt::EditRole);
    }

private:
    TfrmMain& form_;
    QListWidget& list_;
};

bool same_name(const QString& a, const QString& b) {
    return ascii_equal_ignore_case(a.toStdString(), b.toStdString());
}

}  // namespace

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
    LvTask->setFlow(QListView::TopToBottom);  // list style: columns filled top to bottom
    LvTask->setWrapping(true);
    LvTask->setResizeMode(QListView::Adjust);
    LvTask->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    LvTask->setItemDelegate(new CaptionEditor(*this, *LvTask));

    PnlBottom = new QWidget(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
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
    setFixedSize(520, 360);
    centre_on_screen(*this);

    OpenDlg.filter = qtext(main_form_text::kOpenFilter);
    SaveDlg.filter = qtext(main_form_text::kSaveFilter);
    SaveDlg.default_extension = QStringLiteral("dbf");

    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BtnDel, &QPushButton::clicked, this, [this] { BtnDelClick(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { BtnExitClick(); });
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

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

template <typename Flow>
void TfrmMain::guarded(Flow&& flow) {
    try {
        std::forward<Flow>(flow)();
    } catch (const std::exception& e) {
        show_default_error(prompts_, this, e.what());
    }
}

PromptAnswer TfrmMain::say(const QString& text, PromptIcon icon, PromptButtons buttons) {
    return prompts_.titled_message(this, qtext(main_form_text::kCaption), text, icon, buttons);
}

void TfrmMain::BtnAddClick() {
    guarded([this] { add_task(); });
}

void TfrmMain::BitBtn1Click() {
    guarded([this] { run_task(); });
}

bool TfrmMain::take_excel_parameters() {
    TfrmExcel excel(prompts_, this);
    excel.SetFileName(FExcelFile);
    if (excel.ShowModal(run_modal) != QDialog::Accepted) return false;
    FSheetName = excel.SheetName();
    FStartRow = excel.StartRow();
    FEndRow = excel.EndRow();
    FStartCol = excel.StartCol();
    FEndCol = excel.EndCol();
    return true;
}

bool TfrmMain::import_table() {
    TfrmImport import(prompts_, this);
    import.FExcelFile = FExcelFile;
    import.FDbfFile = FDbfFile;
    import.FSheetName = FSheetName;
    import.FStartRow = FStartRow;
    import.FEndRow = FEndRow;
    import.FStartCol = FStartCol;
    import.FEndCol = FEndCol;
    return import.ShowModal(run_modal) == QDialog::Accepted;
}

void TfrmMain::add_task() {
    const std::optional<QString> workbook = prompts_.open_file(this, OpenDlg);
    if (!workbook) return;
    FExcelFile = *workbook;
    if (!take_excel_parameters()) return;
    {
        TfrmDbf mapping(prompts_, this);
        mapping.FExcelFile = FExcelFile;
        mapping.FSheetName = FSheetName;
        mapping.FStartRow = FStartRow;
        mapping.FStartCol = FStartCol;
        mapping.FEndCol = FEndCol;
        if (mapping.ShowModal(run_modal) != QDialog::Accepted) return;
    }
    const std::optional<QString> table = prompts_.save_file(this, SaveDlg);
    if (!table) return;
    FDbfFile = *table;
    // A run the user stopped ends with OK too, so its task can still be saved.
    if (!import_table()) return;
    save_new_task();
}

void TfrmMain::save_new_task() {
    for (;;) {
        const std::optional<QString> answer =
            prompts_.input(this, qtext(main_form_text::kSaveTaskCaption),
                           qtext(main_form_text::kSaveTaskPrompt), QString());
        const QString name = answer ? trim_text(*answer) : QString();
        if (name.isEmpty()) return;
        const QString file =
            name + QString::fromLatin1(kTaskExtension.data(),
                                       static_cast<qsizetype>(kTaskExtension.size()));
        bool taken = false;
        for (const QString& listed : FileList)
            taken = taken || same_name(listed, file);
        if (taken) {
            say(qtext(main_form_text::kTaskExists).arg(name), PromptIcon::information);
            continue;
        }
        try {
            save_task(task_folder_, name.toStdString(), FieldMap);
        } catch (const TaskFileError& e) {
            // The mapping of the run just made is not lost to a name that cannot be a file.
            show_default_error(prompts_, this, e.what());
            continue;
        }
        LoadTaskList();
        return;
    }
}

void TfrmMain::run_task() {
    QListWidgetItem* selected = LvTask->currentItem();
    if (selected == nullptr || !selected->isSelected()) {
        say(qtext(main_form_text::kSelectTask), PromptIcon::information);
        return;
    }
    const QString task = selected->text();
    const std::optional<QString> workbook = prompts_.open_file(this, OpenDlg);
    if (!workbook) return;
    FExcelFile = *workbook;
    if (!take_excel_parameters()) return;
    // The stored mapping is used as it is: its column numbers refer to any workbook chosen.
    FieldMap.clear();  // a task that cannot be read is not run
    FieldMap = load_task(task_folder_, task.toStdString());
    const std::optional<QString> table = prompts_.save_file(this, SaveDlg);
    if (!table) return;
    FDbfFile = *table;
    import_table();
}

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

void TfrmMain::LvTaskEdited(QListWidgetItem* Item, QString& S) {
    const int index = LvTask->row(Item);
    if (index < 0 || index >= FileList.size()) return;
    for (int i = 0; i < LvTask->count(); ++i) {
        if (i == index || !same_name(LvTask->item(i)->text(), S)) continue;
        say(qtext(main_form_text::kRenamedTaskExists).arg(S), PromptIcon::error);
        S = FileList[index];
        return;
    }
    // A failed rename leaves the new caption; the next listing shows the files as they are.
    rename_task(task_folder_, FileList[index].toStdString(), S.toStdString());
    FileList[index] = S;
}

void TfrmMain::BtnExitClick() {
    close();
}
