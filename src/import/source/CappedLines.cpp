/*
 * Writes each named line at level 0 until Limit lines are written, then only counts them for
 * TakeUnnamed to return and reset.
 */
#include "import/source/CappedLines.h"

#include "core/ProgramLog.h"

void CappedLines::Start() {
    m_named = 0;
    m_more = 0;
}

void CappedLines::Name(const QString& line) {
    if (m_named >= Limit) {
        ++m_more;
        return;
    }
    ++m_named;
    ProgramLog::Activity(line, 0);
}

qint32 CappedLines::TakeUnnamed() {
    const qint32 more = m_more;
    m_more = 0;
    return more;
}
