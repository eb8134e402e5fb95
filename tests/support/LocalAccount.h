#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// What the end-to-end tests of other local accounts share: giving a path to an account, running a
// shell script as one (setpriv, no entry in the password file needed) and looking at a folder the
// way the program sees it, hidden entries and links included.
namespace LocalAccount {
// Gives the path itself (never what a link points at) to the user and group.
bool giveTo(const QString& path, int user, int group);
// The same id as user and as group, as the tests' unused accounts are made.
bool giveTo(const QString& path, int account);
bool setMode(const QString& path, mode_t mode);
// The setpriv arguments that run what follows as the account, with its own id as group and no
// other groups.
QStringList setprivArgs(int account);
// Runs the shell script as the account; answers its exit code.
int run(int account, const QString& script);
QByteArray readAll(const QString& path);
// Every entry of the folder by name, hidden ones and links included.
QStringList entries(const QString& folder);
} // namespace LocalAccount
