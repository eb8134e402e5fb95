#pragma once

#include "import/source/ExportFileState.h"

#include <QString>

// Without a record of the export files, any waiting file may already be in any target, whether the
// run knows that target or not (a facility whose variables were unlinked from the collector then
// and are linked again later, a new facility). So the mark a lost record leaves on a waiting file
// covers every target, and each target it covers reads all of its waiting files, in order and past
// the file limit, until it has settled the marked file.
class LostRecordMark {
public:
    // Marks the file; answers whether the mark is new.
    static bool Mark(ExportFileState::Record& record);
    // Whether the target may already hold the file from before the record was lost.
    static bool Covers(const ExportFileState::Record& record, const QString& target);

private:
    // Stands for every target in the record's list; no facility identifier looks like it.
    static const QString EveryTarget;
};
