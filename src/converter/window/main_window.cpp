// Tfrm_main: the form, its handlers and its answers to the conversion road.
#include "converter/window/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <string>

#include "converter/sheet_converter.h"
#include "converter/window/dataset_grid.h"
#include "converter/window/sheet_view_widget.h"
#include "converter/workbook_opening.h"
#include "dbf/data_set.h"
#include "platform/program_folder.h"
#include "ui/busy_cursor.h"
#include "workbook/workbook.h"

#ifndef PROJECT_VERSION
// Without a build version, the status bar notice carries no version.
#define PROJECT_VERSION ""
#endif

namespace {

// The cap, in pixels, keeps one wide string field from pushing the other columns out of sight.
constexpr int kMaxGridColumnWidth = 320;

// The explicit length means the view need not end in a null character.
QString text_of(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A box's text as an integer the way the platform converts one: blanks before it, an optional
// sign, decimal digits, within 32 bits.
std::optional<long long> box_number(const QLineEdit* box) {
    // A number outside 32 bits is refused like text that is not a number: "3000000000" is above
    // 2147483647 and gives nothing.
    const auto value = parse_integer_text(box->text().toStdString());
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return *value;
}

QLineEdit* number_box(QWidget* parent, const char* name, const char* text) {
    auto* box = new QLineEdit(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedWidth(90);
    return box;
}

// With a buddy, the label's mnemonic moves the focus to that box.
QLabel* label(QWidget* parent, const char* name, const char16_t* text, QWidget* buddy = nullptr) {
    auto* result = new QLabel(text_of(text), parent);
    result->setObjectName(QString::fromLatin1(name));
    if (buddy != nullptr) result->setBuddy(buddy);
    return result;
}

}  // namespace

// FormCreate uses PageControl1 and DataSource1, so every widget must be built before it runs.
Tfrm_main::Tfrm_main(Prompts& prompts, std::string app_dir, QWidget* parent)
    : QMainWindow(parent), prompts_(prompts), app_dir_(std::move(app_dir)) {
    build_form();
    FormCreate(this);
}

Tfrm_main::~Tfrm_main() {
    // The grid and its data source let go of dbf_app before the road that owns it goes.
    DBGrid1->setModel(nullptr);
    DataSource1->set_data_set(nullptr);
}

// The top panel keeps its fixed height and the pages take the rest (stretch 1). The notice
// stretches in the status bar, while the record count stays at its right end. The window is
// centred on the primary screen's free area; without a screen, Qt places it. connect_handlers
// comes last because it needs the buttons, dev_book and grid_model_.
void Tfrm_main::build_form() {
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(text_of(main_window_text::kCaption));

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* page_layout = new QVBoxLayout(central);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(0);
    page_layout->addWidget(build_panel(central));
    page_layout->addWidget(build_pages(central), 1);

    auto* notice = new QLabel(QStringLiteral("Sheetwell " PROJECT_VERSION), this);
    notice->setObjectName(QStringLiteral("lbl_notice"));
    lbl_records = new QLabel(this);
    lbl_records->setObjectName(QStringLiteral("lbl_records"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(notice, 1);
    statusBar()->addPermanentWidget(lbl_records);

    opdg.filter = text_of(main_window_text::kOpenFilter);
    opdg.default_extension = text_of(main_window_text::kOpenDefaultExtension);
    SaveDlg.filter = text_of(main_window_text::kSaveFilter);
    // Nobody picks the working files in a dialog, should the folder be the program's.
    for (const std::string_view name : {kWorkingCopyName, kWorkingTableName, kWorkingCsvName}) {
        const QString file = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        opdg.hidden_names << file;
        SaveDlg.hidden_names << file;
    }

    // Narrower than its lines of boxes, the panel would push its labels over them.
    setMinimumSize(std::max(minimumSizeHint().width(), kMinWidth), kMinHeight);
    resize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(kWidth / 2, kHeight / 2));
    }
    connect_handlers();
}

// Convert stays disabled until a workbook is opened, and save until a conversion transfers. Each
// button is at least 120 pixels wide, or its text's width plus 24.
QFrame* Tfrm_main::build_panel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFixedHeight(kTopPanelHeight);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(16, 10, 16, 10);
    rows->setSpacing(8);

    // First line: the file.
    auto* file_line = new QHBoxLayout();
    btn_open = new QPushButton(text_of(u"打开.xls(xlsx)文件"), panel);
    btn_open->setObjectName(QStringLiteral("btn_open"));
    txt_ff = new QLineEdit(panel);
    txt_ff->setObjectName(QStringLiteral("txt_ff"));
    txt_ff->setReadOnly(true);
    file_line->addWidget(btn_open);
    file_line->addSpacing(16);
    file_line->addWidget(label(panel, "lbl_ff", u"文件名", txt_ff));
    file_line->addWidget(txt_ff, 1);
    rows->addLayout(file_line);

    rows->addLayout(build_block_line(panel));

    // Third line: the actions.
    auto* action_line = new QHBoxLayout();
    btn_convert =
        new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), text_of(u"转换"), panel);
    btn_convert->setObjectName(QStringLiteral("btn_convert"));
    btn_convert->setEnabled(false);
    btn_save = new QPushButton(text_of(u"另存为dbf"), panel);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_save->setEnabled(false);
    for (QPushButton* button : {btn_open, btn_convert, btn_save})
        button->setMinimumWidth(std::max(120, button->sizeHint().width() + 24));
    action_line->addWidget(btn_convert);
    action_line->addWidget(btn_save);
    action_line->addStretch(1);
    rows->addLayout(action_line);
    return panel;
}

// The defaults cover rows 1 to 1000 of column 1. Choosing a cell in the sheet later rewrites both
// end boxes.
QHBoxLayout* Tfrm_main::build_block_line(QWidget* panel) {
    // Second line: the block of rows and columns and the header flag.
    auto* block_line = new QHBoxLayout();
    txt_start_row = number_box(panel, "txt_start_row", "1");
    txt_end_row = number_box(panel, "txt_end_row", "1000");
    txt_start_col = number_box(panel, "txt_start_col", "1");
    txt_end_col = number_box(panel, "txt_end_col", "1");
    chk_title = new QCheckBox(text_of(u"首行是否为列名称"), panel);
    chk_title->setObjectName(QStringLiteral("chk_title"));
    chk_title->setChecked(false);
    // Each range reads "<from> [start] <to> [end] <unit>".
    const auto add_range = [&](const char* name, const char16_t* from, QLineEdit* start,
                               const char16_t* to, QLineEdit* end, const char16_t* unit) {
        const std::string prefix = std::string("lbl_") + name;
        block_line->addWidget(label(panel, (prefix + "_from").c_str(), from, start));
        block_line->addWidget(start);
        block_line->addWidget(label(panel, (prefix + "_to").c_str(), to, end));
        block_line->addWidget(end);
        block_line->addWidget(label(panel, (prefix + "_unit").c_str(), unit));
        block_line->addSpacing(32);
    };
    add_range("row", u"行：从", txt_start_row, u"行到", txt_end_row, u"行");
    add_range("col", u"列：从", txt_start_col, u"列到", txt_end_col, u"列");
    block_line->addWidget(chk_title);
    block_line->addStretch(1);
    return block_line;
}

// Tab index 0 is the workbook and 1 the table; the handlers switch pages by these indexes.
QTabWidget* Tfrm_main::build_pages(QWidget* parent) {
    // The pages: the workbook and the table.
    PageControl1 = new QTabWidget(parent);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Excel"));
    Dbf = new QWidget();
    Dbf->setObjectName(QStringLiteral("Dbf"));
    PageControl1->addTab(Dbf, QStringLiteral("Dbf"));

    auto* excel_layout = new QVBoxLayout(TabSheet1);
    excel_layout->setContentsMargins(0, 0, 0, 0);
    dev_book = new SheetViewWidget(TabSheet1);
    dev_book->setObjectName(QStringLiteral("dev_book"));
    excel_layout->addWidget(dev_book);

    auto* dbf_layout = new QVBoxLayout(Dbf);
    dbf_layout->setContentsMargins(0, 0, 0, 0);
    dbf_layout->addWidget(build_grid(Dbf));
    return PageControl1;
}

// The model is built on DataSource1 before any dataset is bound; FormCreate binds the converter's
// table later. The grid is read-only and unwrapped, with every row one line of the font plus 6
// pixels.
QTableView* Tfrm_main::build_grid(QWidget* page) {
    DataSource1 = new DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    grid_model_ = new DataSetTableModel(*DataSource1, this);
    DBGrid1 = new QTableView(page);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(grid_model_);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setWordWrap(false);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    // Columns as wide as their fields (within reason) or their headings.
    connect(grid_model_, &QAbstractItemModel::modelReset, DBGrid1, [this] {
        const QFontMetrics metrics(DBGrid1->font());
        const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
        for (int c = 0; c < grid_model_->columnCount(); ++c) {
            const QString heading = grid_model_->headerData(c, Qt::Horizontal).toString();
            const int wanted =
                std::max(grid_model_->column_chars(c) * digit, metrics.horizontalAdvance(heading)) +
                16;
            DBGrid1->setColumnWidth(c, std::min(wanted, kMaxGridColumnWidth));
        }
        show_record_count();
    });
    return DBGrid1;
}

// The active-cell handler is connected directly because it takes CanSelect by reference. The
// reference is valid only while the emitter's call is running.
void Tfrm_main::connect_handlers() {
    connect(btn_open, &QPushButton::clicked, this, [this] { btn_openClick(btn_open); });
    connect(btn_convert, &QPushButton::clicked, this, [this] { btn_convertClick(btn_convert); });
    connect(btn_save, &QPushButton::clicked, this, [this] { btn_saveClick(btn_save); });
    connect(dev_book, &SheetViewWidget::OnActiveCellChanging, this,
            &Tfrm_main::dev_bookActiveCellChanging, Qt::DirectConnection);
    // Shown once control is back in the event loop, not in the middle of painting the grid.
    connect(
        grid_model_, &DataSetTableModel::read_failed, this,
        [this](const QString& message) { show_error(message); }, Qt::QueuedConnection);
}

// An empty folder falls back to suite_data_folder. A trailing '/' lets file names be appended to
// it. Binding dbf_app to DataSource1 makes the grid follow the converter's table.
void Tfrm_main::FormCreate(QObject*) {
    FWorkbook = std::make_shared<TXLSWorkbook>();
    if (app_dir_.empty()) app_dir_ = suite_data_folder();
    if (app_dir_.back() != '/') app_dir_ += '/';
    PageControl1->setCurrentIndex(0);
    converter_ = std::make_unique<SheetConverter>(*FWorkbook, static_cast<ConversionHost&>(*this));
    converter_->set_exclusive_transfer(true);
    DataSource1->set_data_set(&converter_->dbf_app);
}

// closed_ lets the closing steps run only once. The view must let go of the workbook before Close
// takes its sheets apart.
void Tfrm_main::FormClose(QObject*, QCloseEvent*) {
    if (closed_) return;
    closed_ = true;
    converter_->FFieldNames.clear();
    converter_->FFieldTypes.clear();
    converter_->FFieldSizes.clear();
    dev_book->show_workbook(nullptr);  // the view lets go of the sheets Close takes apart
    FWorkbook->Close();
    // The datasets are closed first, so that the table file is really gone and its header is not
    // rewritten into a deleted file.
    converter_->RemoveWorkingFiles();
}

// The base handler runs after FormClose and accepts the event.
void Tfrm_main::closeEvent(QCloseEvent* event) {
    FormClose(this, event);
    QMainWindow::closeEvent(event);
}

// The dialog opens in the folder of the workbook opened last.
void Tfrm_main::btn_openClick(QObject*) {
    opdg.directory = workbook_folder_;
    const std::optional<QString> chosen = prompts_.open_file(this, opdg);
    if (!chosen) return;
    open_workbook(*chosen);
}

// The busy cursor is released before any message box appears. The password question gets refused
// set after a wrong password and then shows the "again" prompt. The file name is filled into the
// prompt's placeholder.
bool Tfrm_main::open_workbook(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    BusyCursor busy;
    const PasswordQuestion ask = [&](bool refused) -> std::optional<std::u16string> {
        const QString prompt =
            text_of(refused ? main_window_text::kPasswordAgain : main_window_text::kPasswordPrompt)
                .arg(name);
        const std::optional<QString> password =
            prompts_.password(this, text_of(main_window_text::kPasswordCaption), prompt);
        if (!password) return std::nullopt;
        return password->toStdU16String();
    };
    // The file is read into a workbook of its own: whatever goes wrong, the workbook shown
    // before stays shown, with its name, and can still be converted.
    const OpenedWorkbook opened = open_workbook_file(path.toStdU16String(), {}, ask);
    busy.release();
    switch (opened.outcome) {
        case OpenOutcome::opened:
            break;
        case OpenOutcome::no_password:
            return false;  // the user gave up; nothing changes
        case OpenOutcome::unsupported_encryption:
            prompts_.show_message(this,
                                  text_of(main_window_text::kEncryptionNotSupported)
                                      .arg(name, text_of(encryption_name(opened.encryption))));
            return false;
        case OpenOutcome::failed:
            prompts_.show_message(this, text_of(converter_text::kOpenFailed));
            return false;
    }
    // The converter's table is closed before anything switches over. If closing fails, the
    // previous workbook and its name stay in place.
    try {
        converter_->dbf_app.Close();
    } catch (const std::exception& e) {
        show_error(QString::fromUtf8(e.what()));
        return false;
    }
    FSourceFile = path;
    txt_ff->setText(path);
    workbook_folder_ = QFileInfo(path).absolutePath();
    dev_book->show_workbook(opened.workbook);
    FWorkbook = opened.workbook;  // the workbook shown before goes here
    converter_->set_workbook(*FWorkbook);
    btn_convert->setEnabled(true);
    PageControl1->setCurrentIndex(0);
    return true;
}

void Tfrm_main::open_command_line(const QStringList& arguments) {
    // Argument 0 is the program; only the first argument after it is opened.
    if (arguments.size() > 1) open_workbook(arguments.at(1));
}

// ActiveCell is zero-based, with x the column and y the row. The cell at x = 2, y = 9 sets the end
// row to 10 and the end column to 3; the start boxes stay unchanged.
void Tfrm_main::dev_bookActiveCellChanging(QObject*, const QPoint& ActiveCell, bool& CanSelect) {
    (void)CanSelect;  // every cell may be entered
    txt_end_row->setText(QString::number(ActiveCell.y() + 1));
    txt_end_col->setText(QString::number(ActiveCell.x() + 1));
}

// The working table is prepared before the boxes are read. All four boxes must be valid; the first
// invalid one stops the conversion with a single message. The busy cursor is released before each
// message box.
void Tfrm_main::btn_convertClick(QObject*) {
    try {
        converter_->prepare_working_table();
    } catch (const std::exception& e) {
        show_error(QString::fromUtf8(e.what()));
        return;
    }

    BusyCursor busy;
    std::optional<long long> numbers[4];
    const QLineEdit* boxes[4] = {txt_start_row, txt_end_row, txt_start_col, txt_end_col};
    for (int i = 0; i < 4; ++i) {
        numbers[i] = box_number(boxes[i]);
        if (!numbers[i]) {
            busy.release();
            prompts_.show_message(this, text_of(converter_text::kBadRowOrColumn));
            return;
        }
    }
    SheetConverter::Outcome outcome = SheetConverter::Outcome::stopped;
    try {
        outcome = converter_->convert_block(*numbers[0], *numbers[1], *numbers[2], *numbers[3]);
    } catch (const std::exception& e) {
        busy.release();
        show_error(QString::fromUtf8(e.what()));
        return;
    }
    if (outcome == SheetConverter::Outcome::stopped) return;  // already reported
    // Only a transferred block enables saving; any outcome other than stopped shows the table
    // page.
    if (outcome == SheetConverter::Outcome::transferred) btn_save->setEnabled(true);
    PageControl1->setCurrentIndex(1);
}

void Tfrm_main::btn_saveClick(QObject*) {
    // The table is proposed under the workbook's name, beside the workbook.
    SaveDlg.directory = workbook_folder_;
    // For "/a/b.report.xls" the proposed name is "b.report.dbf", since completeBaseName drops only
    // the last suffix.
    SaveDlg.file_name = QFileInfo(FSourceFile).completeBaseName() + QStringLiteral(".dbf");
    const std::optional<QString> chosen = prompts_.save_file(this, SaveDlg);
    if (!chosen) return;
    // The chosen path is passed on as UTF-8.
    converter_->SaveTable(chosen->toStdString());
}

void Tfrm_main::show_record_count() {
    // Without columns, no table is open and the label is cleared.
    const bool shown = grid_model_->columnCount() > 0;
    lbl_records->setText(
        shown ? text_of(main_window_text::kRecordCount).arg(grid_model_->rowCount()) : QString());
}

void Tfrm_main::show_error(const QString& text) {
    prompts_.message(this, text, PromptIcon::error, PromptButtons::ok);
}

std::u16string Tfrm_main::ActiveSheetCaption() {
    return dev_book->ActiveSheetCaption().toStdU16String();
}

bool Tfrm_main::HeaderChecked() {
    return chk_title->isChecked();
}

std::string Tfrm_main::AppDir() {
    return app_dir_;
}

void Tfrm_main::ShowMessage(std::u16string_view text, MessageKind, std::string_view) {
    // The window shows the road's fixed texts in a plain box, without the engine's detail.
    prompts_.show_message(this, text_of(text));
}

// Only the answer ok allows overwriting; any other answer gives false.
bool Tfrm_main::AskOverwrite(std::string_view text) {
    return prompts_.message(this,
                            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                            PromptIcon::warning, PromptButtons::ok_cancel) == PromptAnswer::ok;
}
