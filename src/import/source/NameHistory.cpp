#include "import/source/NameHistory.h"

#include <unistd.h>

void NameHistory::Carry(const Record& old, Record& fresh) {
    if (!old.identity.SameFile(fresh.identity) && !old.identity.SameOwner(fresh.identity))
        return;
    fresh.runs = old.runs;
    fresh.givenUpName = old.givenUpName || !old.givenUp.isEmpty();
}

bool NameHistory::ComesLast(const Record& record) {
    // The program's own account is the gateway's, or one trusted as much.
    return record.givenUpName && record.identity.owner >= 0 &&
           record.identity.owner != static_cast<qint64>(::geteuid());
}

bool NameHistory::KeepName(Record& record) {
    Record name;
    name.givenUpName = true;
    name.identity = record.identity;
    if (!ComesLast(name))
        return false;
    // No file has a negative size: the record never stands for the file set aside, which may be
    // renamed back to be read again, only for its name.
    name.identity.size = -1;
    name.path = record.path;
    name.firstSeen = record.firstSeen;
    name.runs = record.runs;
    record = name;
    return true;
}
