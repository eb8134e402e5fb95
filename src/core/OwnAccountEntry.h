#pragma once

#include <QString>

struct stat;

// The settings file, the log folder and the helper's lock decide what the program reads, where
// its log goes and whether it converts anything at all. In a folder the service's group may write
// (the documented layout) a member of that group, or any account where a folder is open to all,
// can make one of them first: the program would then believe another account's settings, write
// its log where that account chooses, or be kept from converting. Such an entry is the program's
// own only when its account or root owns it and no other account may write it.
class OwnAccountEntry {
public:
    // Why the entry st describes is not the program's own ("it belongs to another account (user
    // id 64222)", "other accounts may write it (mode 0664)"); empty when it is.
    static QString Problem(const struct stat& st);
    // The same for the entry at path itself (a link is judged as the link); empty also when
    // nothing is there.
    static QString Problem(const QString& path);
    // The stricter rule for what the program makes for itself and reads back (the record of the
    // export files, the locks and folders beside it): only its own account's entry that no other
    // account may write counts, not even root's. The short reason ("it belongs to another
    // account", "other accounts may write it"), empty when the entry is the account's alone.
    static QString AccountOnlyProblem(const struct stat& st);
};
