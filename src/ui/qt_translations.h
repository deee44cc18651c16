// Qt's own texts (the buttons and labels of its file dialogs, message boxes and input boxes) in
// Chinese, like the rest of the windows.
#pragma once

class QCoreApplication;

// Installs Qt's zh_CN translations (qtbase_zh_CN from Qt's translations folder) into the
// application, which owns them from then on. False when they are not installed on this system;
// Qt's dialogs then keep their English texts.
bool install_qt_translations(QCoreApplication& app);
