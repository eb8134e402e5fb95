#include "core/ProgramLog.h"

#include "core/CommonGlobals.h"
#include "core/ProgramGlobals.h"
#include "core/QELLoggerTXT.h"

namespace ProgramLog {

void Line(const QString& text, qint16 level) {
    if (gLogger != nullptr)
        gLogger->WriteLog(text, level);
}

bool Enabled(qint16 level) {
    return gLogger != nullptr && gLogger->Verbosity() >= level;
}

void Activity(const QString& text, qint16 level) {
    CommonGlobals::WriteToActivityLog(text, level);
}

void Activities(const QStringList& lines, qint16 level) {
    // All but the last wait in the log's buffer; the last one writes them all, in order.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        CommonGlobals::WriteToActivityLogSoon(lines.at(i), level);
    if (!lines.isEmpty())
        CommonGlobals::WriteToActivityLog(lines.last(), level);
}

} // namespace ProgramLog
