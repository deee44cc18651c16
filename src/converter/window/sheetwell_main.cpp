// sheetwell: the interactive converter. Starts the application with Qt's own texts in Chinese,
// wires in the workbook formats, shows the main window (with the workbook named on the command
// line, as file managers pass it) until it is closed.
#include <QApplication>
#include <QTimer>

#include "converter/format_registration.h"
#include "converter/window/main_window.h"
#include "platform/huge_page_heap.h"
#include "ui/qt_prompts.h"
#include "ui/qt_translations.h"

int main(int argc, char** argv) {
    restart_with_huge_page_heap(argv);
    QApplication app(argc, argv);
    // The message boxes' title; no display name, which would be added to the window's caption.
    QApplication::setApplicationName(QStringLiteral("Sheetwell"));
    install_qt_translations(app);
    register_workbook_formats();
    QtPrompts prompts;
    Tfrm_main window(prompts);
    window.show();
    // Opened once the window is on the screen, so that its messages have a window to stand on.
    QTimer::singleShot(0, &window, [&] { window.open_command_line(QApplication::arguments()); });
    return QApplication::exec();
}
