#pragma once

#include <QString>

// A folder only the program's account writes, the same for every program folder the account runs
// from: "k52907" in the account's runtime folder ($XDG_RUNTIME_DIR, else "/run/user/<user id>"
// when the login manager keeps one: owner-only for each account; for root without either, /run),
// made owner-only when it is missing. Two services of one account meet there whatever their program and state
// folders (the import folder's lock), and a failed store of the record is marked there when its own folder is
// read-only. Nothing is made under a folder every account may write (/tmp): a runtime folder that is not the
// account's, that others may write or that is a link is not used, and without one the state folder alone
// serves.
class AccountRuntimeFolder {
public:
    // The folder, or empty when there is none that can be used (why says why, when given).
    static QString Path(QString* why = nullptr);

private:
    // The account's runtime folder, empty when it has none.
    static QString RuntimeFolder();
    // Why the folder may not be used, empty when it may.
    static QString Problem(const QByteArray& native);
};
