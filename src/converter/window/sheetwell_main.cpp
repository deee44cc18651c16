// sheetwell: the interactive converter. Starts the application, wires in the workbook formats and
// shows the main window until it is closed.
#include <QApplication>

#include "converter/format_registration.h"
#include "converter/window/main_window.h"
#include "platform/huge_page_heap.h"
#include "ui/qt_prompts.h"

int main(int argc, char** argv) {
    restart_with_huge_page_heap(argv);
    QApplication app(argc, argv);
    // The message boxes' title; no display name, which would be added to the window's caption.
    QApplication::setApplicationName(QStringLiteral("Sheetwell"));
    register_workbook_formats();
    QtPrompts prompts;
    Tfrm_main window(prompts);
    window.show();
    return QApplication::exec();
}
