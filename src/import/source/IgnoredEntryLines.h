#pragma once

#include "import/source/CappedLines.h"

#include <QString>

// The level-0 lines of one scan that name the entries of the import folder it does not take
// ("Ignored <file>: <reason>."): the first CappedLines::Limit entries are named, the rest counted
// in one line at the end.
class IgnoredEntryLines {
public:
    static constexpr qint32 Limit = CappedLines::Limit;

    // A new scan: nothing named or counted yet.
    void Start() { m_lines.Start(); }
    // Writes the line naming one entry, or counts it once Limit entries were named.
    void Name(const QString& line) { m_lines.Name(line); }
    // The line with the number of entries not named, when there are any.
    void Finish(const QString& folder);

private:
    CappedLines m_lines;
};
