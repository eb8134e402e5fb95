#pragma once

#include <QString>

// A folder only the program's account writes, the same for every program folder the account runs
// from: "/tmp/k52907-<user id>", made owner-only when it is missing. Two services of one account
// meet there whatever their program and state folders (the import folder's lock), and a failed
// store of the record is marked there when its own folder is read-only. A folder of that name that
// another account made, that others may write or that is a link is not used.
class AccountRuntimeFolder {
public:
    // The folder, or empty when it cannot be used (why says why, when given).
    static QString Path(QString* why = nullptr);
};
