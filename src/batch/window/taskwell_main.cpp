// taskwell: the batch task converter. Sets the application title, gives Qt's own dialogs their
// Chinese texts, wires in the workbook formats the automation stand-in reads, and shows the task
// list window until it is closed.
#include <QApplication>

#include "batch/window/frm_main.h"
#include "converter/format_registration.h"
#include "ui/qt_prompts.h"
#include "ui/qt_translations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The title of the default error display; no display name, which would join the captions.
    QApplication::setApplicationName(qtext(main_form_text::kApplicationTitle));
    install_qt_translations(app);
    register_workbook_formats();
    QtPrompts prompts;
    TfrmMain window(prompts);
    window.show();
    return QApplication::exec();
}
