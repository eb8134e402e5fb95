#pragma once

#include <QString>

// The name of the folder check's probe file, "test__.file". In a folder other accounts may write
// to (a sticky, world-writable share), one of them can keep an entry of its own under that name,
// which this account may neither remove nor replace: every run would then find the folder "not
// writable" and import nothing. Such an entry is left alone, and the probe takes a name of its
// own that nobody can foresee.
class ImportFolderProbe {
public:
    // Removes a probe file left over; answers the path to probe with (folder ends with "/").
    static QString Path(const QString& folder);

private:
    // True when an entry of another account stands at path.
    static bool HeldByAnotherAccount(const QString& path);
};
