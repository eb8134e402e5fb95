#include "import/source/IgnoredEntryLines.h"

#include "core/ProgramLog.h"

void IgnoredEntryLines::Start() {
    m_named = 0;
    m_more = 0;
}

void IgnoredEntryLines::Name(const QString& line) {
    if (m_named >= Limit) {
        ++m_more;
        return;
    }
    ++m_named;
    ProgramLog::Activity(line, 0);
}

void IgnoredEntryLines::Finish(const QString& folder) {
    if (m_more == 0)
        return;
    ProgramLog::Activity(QStringLiteral("Ignored %1 more entries of %2 that are not named here (a run names "
                                        "the first %3).")
                             .arg(m_more)
                             .arg(folder)
                             .arg(Limit),
                         0);
    m_more = 0;
}
