// Tfrm_main: Sheetwell's main window. The user opens a workbook, looks at it in the sheet view,
// picks a block of rows and columns (a click sets its bottom-right corner), converts it into the
// FoxPro 2 working table, looks at the table in the grid and saves a copy of it. The window owns
// the workbook and the conversion road (SheetConverter, with its datasets and table creator) and
// answers the road's questions (ConversionHost); every dialog goes through Prompts.
#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>
#include <string>

#include "converter/conversion_host.h"
#include "ui/prompts.h"

class DataSetTableModel;
class DataSource;
class IXLSWorkBook;
class QCheckBox;
class QCloseEvent;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class SheetConverter;
class SheetViewWidget;

// The window's fixed texts.
namespace main_window_text {
inline constexpr char16_t kCaption[] = u"excel转dbf";
inline constexpr char16_t kOpenFilter[] = u"excel2003|*.xls|excel2007|*.xlsx";
inline constexpr char16_t kOpenDefaultExtension[] = u"*.xls";
inline constexpr char16_t kSaveFilter[] = u"dbf文件|*.dbf";
// The password box; %1 is the workbook's file name.
inline constexpr char16_t kPasswordCaption[] = u"输入密码";
inline constexpr char16_t kPasswordPrompt[] = u"“%1”有密码保护，请输入打开密码：";
inline constexpr char16_t kPasswordAgain[] = u"密码不正确，请重新输入“%1”的打开密码：";
// %1 is the file name, %2 the name of the encryption form.
inline constexpr char16_t kEncryptionNotSupported[] =
    u"“%1”使用 %2 加密，本程序不支持这种加密方式，不能打开文件..";
// The status bar under the table; %1 is the number of records.
inline constexpr char16_t kRecordCount[] = u"记录数：%1";
}  // namespace main_window_text

class Tfrm_main : public QMainWindow, private ConversionHost {
    Q_OBJECT
public:
    static constexpr int kWidth = 1094;
    static constexpr int kHeight = 647;
    static constexpr int kTopPanelHeight = 141;
    // Smaller, the boxes of the top panel would not fit beside their labels.
    static constexpr int kMinWidth = 800;
    static constexpr int kMinHeight = 400;

    // `app_dir` is the folder of the working files, ending in "/"; empty means the suite's data
    // folder (suite_data_folder).
    explicit Tfrm_main(Prompts& prompts, std::string app_dir = {}, QWidget* parent = nullptr);
    ~Tfrm_main() override;

    // The components of the form, by the names the form gives them (also their object names).
    QPushButton* btn_open = nullptr;
    QLineEdit* txt_ff = nullptr;
    QLineEdit* txt_start_row = nullptr;
    QLineEdit* txt_end_row = nullptr;
    QLineEdit* txt_start_col = nullptr;
    QLineEdit* txt_end_col = nullptr;
    QCheckBox* chk_title = nullptr;
    QPushButton* btn_convert = nullptr;
    QPushButton* btn_save = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* Dbf = nullptr;
    SheetViewWidget* dev_book = nullptr;
    QTableView* DBGrid1 = nullptr;
    DataSource* DataSource1 = nullptr;
    // The status bar's count of the records in the grid.
    QLabel* lbl_records = nullptr;
    // The open and save dialogs' settings.
    FileRequest opdg;
    FileRequest SaveDlg;

    // The folder of the working files ("AppDir"), ending in "/".
    const std::string& app_dir() const { return app_dir_; }
    // The path of the workbook on show.
    const QString& source_file() const { return FSourceFile; }
    IXLSWorkBook& workbook() const { return *FWorkbook; }
    SheetConverter& converter() const { return *converter_; }
    DataSetTableModel& grid_model() const { return *grid_model_; }

    // Opens the workbook file and shows it, asking for its password when it has one. On any
    // failure the message is shown and the workbook shown before stays; false then (also when
    // the user gives no password).
    bool open_workbook(const QString& path);
    // Opens the workbook named by the program's arguments (the first one after the program's
    // own name), as file managers and the desktop file pass it; nothing without one.
    void open_command_line(const QStringList& arguments);

public slots:
    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender, QCloseEvent* Action);
    void btn_openClick(QObject* Sender);
    void btn_convertClick(QObject* Sender);
    void btn_saveClick(QObject* Sender);
    void dev_bookActiveCellChanging(QObject* Sender, const QPoint& ActiveCell, bool& CanSelect);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The form, part by part: the top panel with its three lines, the pages with the sheet view
    // and the data grid, the status bar; then the handlers wired to the components.
    void build_form();
    QFrame* build_panel(QWidget* parent);
    QHBoxLayout* build_block_line(QWidget* panel);
    QTabWidget* build_pages(QWidget* parent);
    QTableView* build_grid(QWidget* page);
    void connect_handlers();
    void show_record_count();
    // Shows a failure nobody else reports, with its own text, as the standard error box does.
    void show_error(const QString& text);

    // ConversionHost
    std::u16string ActiveSheetCaption() override;
    bool HeaderChecked() override;
    std::string AppDir() override;
    void ShowMessage(std::u16string_view text, MessageKind kind, std::string_view detail) override;
    bool AskOverwrite(std::string_view text) override;

    Prompts& prompts_;
    std::string app_dir_;
    std::shared_ptr<IXLSWorkBook> FWorkbook;
    QString FSourceFile;
    QString workbook_folder_;  // where the dialogs start: the folder of the last workbook
    std::unique_ptr<SheetConverter> converter_;
    DataSetTableModel* grid_model_ = nullptr;
    bool closed_ = false;
};
