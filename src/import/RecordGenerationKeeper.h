#pragma once

#include "import/source/RecordGeneration.h"

// The plant database as the keeper of the record of the files' generations: one row of the root
// database's stored files (FILES, directory K52907_IMPORT_STATE, named after the host and the
// import folder's device and inode), which a restore of the program folder or of the state folder
// does not roll back and which every program folder reading the import folder meets. A failure of
// the database is answered with its text, never raised: the record is then called lost, which is
// safe.
class RecordGenerationKeeper {
public:
    static const QString DirName;
    static RecordGeneration::Keeper InRootDatabase();
};
