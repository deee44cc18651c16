// Helpers of the Prompts interface that turn the forms' dialog settings into Qt's.
#include "ui/prompts.h"

#include <QStringList>

QStringList qt_name_filters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (i + 1 >= parts.size()) {
            if (!description.isEmpty()) result.append(description);
            break;
        }
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString shown = QStringLiteral(" (") + patterns + QLatin1Char(')');
        // A description that already shows its patterns ("Excel 文件 (*.xls)") keeps its text.
        result.append(description.endsWith(shown) ? description : description + shown);
    }
    return result;
}

QString default_suffix(const QString& extension) {
    QString suffix = extension.trimmed();
    if (suffix.startsWith(QLatin1Char('*'))) suffix.remove(0, 1);
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    if (suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?'))) return {};
    return suffix;
}
