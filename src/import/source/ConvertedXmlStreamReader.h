#pragma once

#include "import/source/ConvertedXmlRules.h"

#include <QString>

// Reads a converted export file (the helper's XML output) into the caches without loading the
// document: the XML is parsed in blocks and only the item at hand is held, so the memory a read
// takes follows the records it keeps, not the size of the XML. The items are read with the same
// rules (ConvertedXmlRules) and in the same order as from a loaded tree, and the whole document
// is parsed before the read succeeds, so a file that is not well-formed XML adds nothing, whatever
// it read before its fault.
class ConvertedXmlStreamReader {
public:
    enum class Outcome {
        Read,        // read; valid holds the records added
        NotXml,      // not well-formed XML
        NotInFormat, // another root tag, or an item the rules refused (its line is logged)
        OutOfMemory, // the process ran short of memory: a passing failure
        CannotRead,  // the file could not be opened or read: detail says why
    };

    // sourceFile: the export file converted into path, for the lines about its points;
    // stampsRefused, when given, counts the points passed over for a time stamp that cannot be
    // taken.
    static Outcome Read(const QString& path, ConvertedXmlRules::Dialect dialect, qint32& valid,
                        QString& detail, const QString& sourceFile = QString(),
                        qint32* stampsRefused = nullptr);
};
