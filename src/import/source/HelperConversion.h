#pragma once

#include "import/source/RegularFileCopy.h"

#include <QString>

class HelperExchangeLock;

// Has the helper program convert one export file to XML and reads the XML into the caches. The
// helper lives in "DistFiles" under the application folder and talks through fixed exchange
// files there: the export file is copied in as "K52907_Helper.data" (or ".meta"), the helper
// writes "K52907_Helper.out", and the files are removed again however the conversion ends. Every
// process of the program folder shares them, so each conversion holds HelperExchangeLock; the
// helper runs under a time limit (ProgramRunLimit) and an output limit.
//
// The outcome says what the file's fate should be, for ExportFileLedger to decide: read, a
// failure of the file's own that may pass (the helper crashed on it, it cannot be opened: the file
// stays and counts toward being set aside), a conversion that could not be tried (the exchange
// lock, the helper's folder or disk, a stop: the file stays and nothing is counted against it), or
// a file that is no valid export or is larger than ExportFileSizeLimit, which is then not copied
// at all (set aside).
class HelperConversion {
public:
    enum class Outcome { Read, Passing, Unavailable, Invalid };

    // Converts and reads one export file; cause tells why it was not read.
    Outcome Convert(const QString& path, QString& cause);
    // The data points of the file Convert last read that were passed over because their time
    // stamp could not be taken (each named in a level-0 line): they are not written.
    qint32 StampsRefused() const { return m_stampsRefused; }

    // The largest output the helper may write for an export file of inputBytes; a conversion
    // that reaches it is ended and its file set aside.
    static qint64 OutputLimit(qint64 inputBytes);
    // The application folder whose "DistFiles" holds the helper; defaults to the executable's
    // folder. Tests point it at a folder of their own.
    static void setAppFolder(const QString& folder);
    static QString appFolder();
    static QString HelperFolder();

private:
    // Takes the helper's exchange lock for one conversion; reports and answers false when it
    // cannot be had, and the file then stays in the import folder.
    bool LockExchange(HelperExchangeLock& lock, const QString& path);
    // Copies the export file in as the helper's input: Read when it was copied; otherwise cause
    // says why, and the outcome whose failure it was (a file over the size limit is never
    // importable as it is).
    Outcome CopyInput(const QString& path, const QString& input, QString& cause);
    static bool ClearExchangeFiles(const QString& dataFile, const QString& metaFile, const QString& outFile,
                                   QString& cause);
    // Runs the helper on the copied input and judges how it ended.
    Outcome RunHelper(const QString& path, const QString& input, const QString& outFile, bool isMeta,
                      QString& cause);
    // Reads the helper's output of one file into the caches.
    Outcome ReadConvertedFile(const QString& path, const QString& outFile, bool isMeta, QString& cause);
    // The helper's time limit from the settings; an invalid setting is logged and the default used.
    static qint32 TimeLimitSeconds();

    // Once the lock was missed, the scan's other files try only once.
    bool m_lockMissed = false;
    RegularFileCopy::Fault m_copyFault = RegularFileCopy::Fault::None;
    qint32 m_stampsRefused = 0;
};
