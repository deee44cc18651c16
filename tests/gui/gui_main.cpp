// The GUI tests' main: one QApplication for the test program, drawn offscreen unless the
// environment names another platform, with the workbook formats registered.
#include <gtest/gtest.h>

#include <QApplication>

#include "converter/format_registration.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    register_workbook_formats();
    return RUN_ALL_TESTS();
}
