/*
 * Keeps a lost record's mark as one special entry in the file's lostFor set, so that it covers
 * every target until that target is in settled.
 */
#include "import/source/LostRecordMark.h"

const QString LostRecordMark::EveryTarget = QStringLiteral("<every target>");

bool LostRecordMark::Mark(ExportFileState::Record& record) {
    if (record.lostFor.contains(EveryTarget))
        return false;
    record.lostFor.insert(EveryTarget);
    return true;
}

bool LostRecordMark::Covers(const ExportFileState::Record& record, const QString& target) {
    // Records of earlier versions name the targets one by one.
    if (record.lostFor.contains(target))
        return true;
    // An every-target mark stops covering a target once that target has settled the file.
    return record.lostFor.contains(EveryTarget) && !record.settled.contains(target);
}
