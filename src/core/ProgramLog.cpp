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

} // namespace ProgramLog
