#pragma once

#include "import/source/ExportFileState.h"

// What a file inherits from the files that stood under its name before it. A file renewed under its
// name before every run (a new file, the same name) goes on with the runs in a row, or it would never
// reach the limit; but only a file of the same account: another account could otherwise leave a name
// one run short of the limit and spend the tries of the gateway's next file under it.
//
// Another account whose file under a name was set aside or given up may keep renewing it, a new
// file every few seconds, each listed, converted and refused in its turn. Its files under that name
// come after every other file of their order, so that they take no place under K52907\MAXFILES
// before the others and hold none of them back. After a set-aside the file is gone, so its record
// becomes one of the name alone for the next run, where a file renewed under the name finds it.
class NameHistory {
public:
    using Record = ExportFileState::Record;

    // Carries the name's history from old, the record of the file that stood under the name (or the
    // same file with another content), to fresh, when both are the same file or the same account's.
    static void Carry(const Record& old, Record& fresh);
    // The file comes after the other files of its order.
    static bool ComesLast(const Record& record);
    // The file was set aside: its record becomes the name's when its name is to come last (another
    // account's file); answers whether it did, else the record is to be forgotten.
    static bool KeepName(Record& record);
};
