#pragma once

#include <QString>

// The level-0 lines of one scan that name the entries of the import folder it does not take
// ("Ignored <file>: <reason>."). Anyone who may write into a shared import folder decides how
// many such entries there are: thousands of broken links would otherwise write thousands of
// lines each run. The first Limit entries are named, the rest counted in one line at the end.
class IgnoredEntryLines {
public:
    static constexpr qint32 Limit = 100;

    // A new scan: nothing named or counted yet.
    void Start();
    // Writes the line naming one entry, or counts it once Limit entries were named.
    void Name(const QString& line);
    // The line with the number of entries not named, when there are any.
    void Finish(const QString& folder);

private:
    qint32 m_named = 0;
    qint32 m_more = 0;
};
