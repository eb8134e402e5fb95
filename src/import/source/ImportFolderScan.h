#pragma once

#include "import/source/HelperConversion.h"
#include "import/source/IgnoredEntryLines.h"
#include "import/source/ImportFolderLock.h"
#include "import/source/RecordGeneration.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

class ExportFileLedger;
class ExportFileState;
class PassingFailureTally;

// The disk load's walk over the import folder: checks that the folder is set, exists and lets
// files be written and removed; lists its export files ("meta_*.ready" first, then the other
// "*.ready" files, each in case-insensitive name order so that a file limit always takes the
// same files); enters each listed file in the ledger; has HelperConversion convert and read it;
// and tags the records it added with the file they came from. A file that fails part-way adds
// nothing, or the next run would import the same part again. What becomes of each file is the
// ledger's decision, made at the end of the run. The scan also holds the run's claim on the import
// folder (ImportFolderLock) and decides, once the files are listed, whether the program's record of
// them can be believed (LostRecordCheck): a lost record has every facility read all of its files.
class ImportFolderScan {
public:
    explicit ImportFolderScan(ExportFileLedger& ledger);
    ~ImportFolderScan();
    ImportFolderScan(const ImportFolderScan&) = delete;
    ImportFolderScan& operator=(const ImportFolderScan&) = delete;

    // The listed names joined by "|" go to loadedFileList as soon as they are known. False when
    // the folder cannot be used (the lines say why); a run-time error raises.
    bool Scan(QString& loadedFileList);
    // Lists, without reading them, the files a scan would take (for the clean-up of a run that
    // keeps every file but listed none).
    void ListWithoutReading(QString& loadedFileList);
    // Adds up to maximum names matching pattern to list and total; skipMeta leaves out the
    // metadata names of the first listing. Names it does not take are logged with the reason.
    qint32 ListReadyFiles(const QString& folder, const QString& pattern, qint32 maximum, QStringList& list,
                          qint32& total, bool skipMeta);
    HelperConversion::Outcome ImportReadyFile(const QString& path, QString& cause) {
        return m_conversion.Convert(path, cause);
    }
    // Where the generation of each store of the record is kept (the plant database); set before
    // the scan. Without it the record is judged by its other signs only.
    void UseGenerationKeeper(RecordGeneration::Keeper keeper) { m_keeper = std::move(keeper); }
    // Claims the configured import folder for the run (ImportFolderLock); false when another run
    // holds it.
    bool ClaimFolder();
    // Stores the record after a run that listed no file, so that it stays later than the
    // facilities' last runs; a failure is named.
    void StoreRecord();
    // The runs in a row each file has stayed, once the scan opened the state.
    PassingFailureTally* Tally() const { return m_tally.get(); }

private:
    // The configured folder with its trailing "/", or empty when it cannot be used.
    static QString CheckedFolder();
    // Lists every export file of the folder (metadata files first) into the ledger, naming the
    // entries it does not take; answers the names.
    QStringList ListIntoLedger(const QString& path);
    // Converts and reads the files the ledger selected, in listing order.
    void ReadSelected();
    // Names the ".ready" names of the folder that are not valid text; they stay unread.
    void NameNamesNotText(const QString& folder);
    // Why the scan does not take a listed name, empty when it does.
    QString WhyIgnored(const QString& folder, const QString& name, bool metaOfNeither) const;
    // The program's own record of the export files (kept outside the import folder) and the tally;
    // false when the record could not be read.
    bool OpenState(const QString& folder);
    // Whether the record can say where each facility stands among the listed files; a lost record
    // is named when files wait.
    bool Trusted() const;
    // Why a listed file was given up on, empty when it was not.
    QString GivenUp(const QString& path) const;
    // Records from these cache positions on came from the listed file.
    static void TagRecords(qint32 dataFrom, qint32 metaFrom, qint32 file);

    ExportFileLedger& m_ledger;
    HelperConversion m_conversion;
    std::unique_ptr<PassingFailureTally> m_tally;
    RecordGeneration::Keeper m_keeper;
    std::unique_ptr<RecordGeneration> m_generation;
    std::unique_ptr<ExportFileState> m_state;
    ImportFolderLock m_folderLock;
    // The entries a scan does not take are named up to a limit, the rest counted.
    IgnoredEntryLines m_ignored;
};
