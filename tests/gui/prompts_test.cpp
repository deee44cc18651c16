// The forms' dialog settings in Qt's terms; the file dialog and Qt's own texts as QtPrompts
// shows them.
#include "ui/prompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QStringList>
#include <QTest>
#include <QTranslator>
#include <memory>

#include "support/test_support.h"
#include "ui/qt_prompts.h"
#include "ui/qt_translations.h"

TEST(Prompts, FilterPairsBecomeNameFilters) {
    EXPECT_EQ(
        qt_name_filters(QStringLiteral("excel2003|*.xls|excel2007|*.xlsx")),
        (QStringList{QStringLiteral("excel2003 (*.xls)"), QStringLiteral("excel2007 (*.xlsx)")}));
    EXPECT_EQ(qt_name_filters(QStringLiteral("dbf文件|*.dbf")),
              QStringList{QStringLiteral("dbf文件 (*.dbf)")});
    EXPECT_EQ(qt_name_filters(QStringLiteral("tables|*.dbf;*.DBF")),
              QStringList{QStringLiteral("tables (*.dbf *.DBF)")});
    EXPECT_EQ(
        qt_name_filters(QStringLiteral("Excel 文件 (*.xls)|*.xls|所有文件 (*.*)|*.*")),
        (QStringList{QStringLiteral("Excel 文件 (*.xls)"), QStringLiteral("所有文件 (*.*)")}));
    EXPECT_TRUE(qt_name_filters(QString()).isEmpty());
}

// The suffix is the extension without a leading "*." or ".". A bare "csv" passes unchanged. The
// wildcard "*.*" and an empty extension both give an empty suffix.
TEST(Prompts, DefaultExtensionBecomesSuffix) {
    EXPECT_EQ(default_suffix(QStringLiteral("*.xls")), QStringLiteral("xls"));
    EXPECT_EQ(default_suffix(QStringLiteral(".dbf")), QStringLiteral("dbf"));
    EXPECT_EQ(default_suffix(QStringLiteral("csv")), QStringLiteral("csv"));
    EXPECT_EQ(default_suffix(QStringLiteral("*.*")), QString());
    EXPECT_EQ(default_suffix(QString()), QString());
}

// The three files exist only so the listing has something to show and something to hide. The third
// name matches the *.dbf filter and is kept out by hidden_names alone. Passing true asks for a
// save dialog, as the AcceptSave check confirms.
TEST(Prompts, FileDialogStartsInTheFolderWithTheNameAndLeavesHiddenFilesOut) {
    test_support::TempDir dir;
    for (const char* name : {"a.dbf", "b.dbf", "~tmpxlsa1d5i9c1.dbf"})
        test_support::write_file(dir / name, std::string("x"));
    FileRequest request;
    request.filter = QStringLiteral("dbf文件|*.dbf");
    request.directory = QString::fromStdString(dir.path().string());
    request.file_name = QStringLiteral("sales.dbf");
    request.hidden_names << QStringLiteral("~tmpxlsa1d5i9c1.dbf");
    const std::unique_ptr<QFileDialog> dialog = make_file_dialog(nullptr, request, true);
    EXPECT_EQ(dialog->directory().absolutePath(), request.directory);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The dialog is shown before its children are looked up by Qt's own object names "listView"
    // and "fileNameEdit", so its file list is populated.
    dialog->show();
    auto* files = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(files, nullptr);
    const auto listed = [&] {
        QStringList names;
        const QModelIndex root = files->rootIndex();
        for (int r = 0; r < files->model()->rowCount(root); ++r)
            names << files->model()->index(r, 0, root).data().toString();
        names.sort();
        return names;
    };
    // The folder's model fills asynchronously, so the test waits for at least two names before it
    // compares. The exact comparison then proves the hidden name never appeared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().size() >= 2; }));
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("a.dbf"), QStringLiteral("b.dbf")}));
    auto* name_box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name_box, nullptr);
    EXPECT_EQ(name_box->text(), QStringLiteral("sales.dbf"));
}

// install_qt_translations puts a QTranslator on the application, so Qt's own "QPlatformTheme"
// button texts come back in Chinese.
TEST(Prompts, QtsOwnTextsSpeakChinese) {
    ASSERT_TRUE(install_qt_translations(*QCoreApplication::instance()));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
    // Deleting the translation takes it out again: Qt's English for the other tests.
    std::unique_ptr<QTranslator>(QCoreApplication::instance()->findChild<QTranslator*>()).reset();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}
