#pragma once

#include <QString>

// Why the configured import folder (K52907\IMPORTPATH) cannot be used, in words that name the
// setting, the folder and the system's reason: the folder scan's own lines only say that it
// cannot, and a service manager shows none of them. Empty when the folder can be read and
// written.
namespace ImportFolderProblem {
QString Describe();
} // namespace ImportFolderProblem
