#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class XmlTree;

// Keys in the settings file that the program does not know. Only declared keys are read, so a key
// typed wrong ("MINUTLY" for "MINUTELY") would otherwise change nothing without a word: each is named
// at level 0 once per process, with the known key it most resembles where one is close. Elements
// under a section the program does not read at all (another program's) are left alone.
class UnknownSettingKeys {
public:
    // The unknown keys under data, as backslash paths in the file's order: an element whose path is
    // neither a declared key nor the section of one, below a top-level section the program reads.
    // Nothing below an unknown element is listed on its own.
    static QStringList Find(const XmlTree& data, const QStringList& declared);
    // The declared key that key most resembles, or empty when none is close.
    static QString Closest(const QString& key, const QStringList& declared);
    // "The settings file holds the key <key>, which this program does not know ...".
    static QString Text(const QString& key, const QString& closest);
    // The lines for the keys not named before in this process (each is then counted as named).
    static QStringList NewLines(const QStringList& unknown, const QStringList& declared);
    // Forgets which keys were named (each test starts like a new process).
    static void ForgetNamed();
};
