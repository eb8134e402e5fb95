#pragma once

#include <QString>

// Level-0 lines of one run that name export files or folder entries one by one. Whoever may write
// into a shared import folder decides how many such files there are: thousands of them would
// otherwise write thousands of lines each run. The first Limit lines are written, the rest only
// counted, so that the caller can say in one line how many were left unnamed.
class CappedLines {
public:
    static constexpr qint32 Limit = 100;

    // A new run: nothing written or counted yet.
    void Start();
    // Writes the line, or counts it once Limit lines were written.
    void Name(const QString& line);
    // The lines counted but not written since the start, and counting starts again.
    qint32 TakeUnnamed();

private:
    qint32 m_named = 0;
    qint32 m_more = 0;
};
