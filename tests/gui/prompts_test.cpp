// The forms' dialog settings in Qt's terms.
#include "ui/prompts.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(Prompts, FilterPairsBecomeNameFilters) {
    EXPECT_EQ(
        qt_name_filters(QStringLiteral("excel2003|*.xls|excel2007|*.xlsx")),
        (QStringList{QStringLiteral("excel2003 (*.xls)"), QStringLiteral("excel2007 (*.xlsx)")}));
    EXPECT_EQ(qt_name_filters(QStringLiteral("dbf文件|*.dbf")),
              QStringList{QStringLiteral("dbf文件 (*.dbf)")});
    EXPECT_EQ(qt_name_filters(QStringLiteral("tables|*.dbf;*.DBF")),
              QStringList{QStringLiteral("tables (*.dbf *.DBF)")});
    EXPECT_TRUE(qt_name_filters(QString()).isEmpty());
}

TEST(Prompts, DefaultExtensionBecomesSuffix) {
    EXPECT_EQ(default_suffix(QStringLiteral("*.xls")), QStringLiteral("xls"));
    EXPECT_EQ(default_suffix(QStringLiteral(".dbf")), QStringLiteral("dbf"));
    EXPECT_EQ(default_suffix(QStringLiteral("csv")), QStringLiteral("csv"));
    EXPECT_EQ(default_suffix(QStringLiteral("*.*")), QString());
    EXPECT_EQ(default_suffix(QString()), QString());
}
