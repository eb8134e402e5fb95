#pragma once

#include <QString>

// Moves a file to a new name in the same folder without ever copying it. A copy would open the
// old name through whatever link stands there and write the new name through whatever link
// appears there, so a file another account planted in a shared import folder could make the
// program copy a file it may read (its settings) to a name that account may read. A rename moves
// only the entry: it never replaces an existing name and never follows a link. Where the file
// system has no such rename, a hard link and the removal of the old name do the same; a file
// that cannot be moved so stays where it is.
class NoReplaceRename {
public:
    // True when the file now has only the new name; otherwise false with errno's value in error,
    // and the file keeps its old name.
    static bool Move(const QString& from, const QString& to, int& error);

private:
    // The same through a hard link, for file systems whose rename cannot refuse to replace.
    static bool MoveByLink(const QByteArray& from, const QByteArray& to, int& error);
};
