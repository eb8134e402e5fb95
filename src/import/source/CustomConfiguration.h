#pragma once

#include "import/source/CommonTypeLimsMatchRec.h"
#include "import/source/CustomMetaDataRec.h"
#include "import/source/DataRecordCache.h"

#include <QString>
#include <memory>
#include <string_view>
#include <vector>

// The data source's settings, its customisation hooks and its process-wide caches.
//
// The caches are shared by every CustomSource: only the counts say which entries are valid; the
// entries beyond a count stay until the next append replaces them. Appends grow the arrays
// geometrically, so filling a cache with a million records copies no record and reallocates the
// array only a few dozen times. The record cache keeps read data points compact
// (DataRecordCache).
extern DataRecordCache gDataRecords;
extern qint32 gDataRecordCount;
extern std::vector<std::shared_ptr<CustomMetaDataRec>> gMetaRecords;
extern qint32 gMetaRecordCount;

namespace CustomConfiguration {

inline const QString KeyGroup = QStringLiteral("K52907");
inline const QString KeyImportPath = QStringLiteral("K52907\\IMPORTPATH");
inline const QString KeyMaxFiles = QStringLiteral("K52907\\MAXFILES");
inline const QString KeyHelperTimeout = QStringLiteral("K52907\\HELPER_TIMEOUT_SECONDS");
// Some hundred times what the helper takes for the largest export file met so far.
inline constexpr qint32 DefaultHelperTimeoutSeconds = 600;
inline constexpr qint32 MaxHelperTimeoutSeconds = 24 * 3600;
// The runs in a row an export file may stay for a passing failure of its own before it is set
// aside.
inline const QString KeyMaxKeptRuns = QStringLiteral("K52907\\MAXKEPTRUNS");

// Declares the source's keys with their defaults and asks for the fixed import dates to be used
// without the date dialog. Called once at start-up, right before the configuration file is read.
void DefineCustomTree();
// The helper's time limit for one conversion: the setting when it is a whole number from 1 to
// MaxHelperTimeoutSeconds, else the default (valid is then false).
qint32 HelperTimeoutSeconds(bool* valid = nullptr);
// The source's additional-information fields for the field picker: none.
void GetCustomAInfoSourceFields(QString& fields);
// The collector dialog's customisation hook: nothing to configure for this source.
void CustomConfigureCollector();

// A fresh, empty data record for the cache. Records are carved out of blocks made with one
// allocation each (up to 4096 records), so a file of a million points does not cost a million
// heap allocations; each record's pointer shares the ownership of its block, which goes when the
// last of its records is released.
std::shared_ptr<CommonTypeLimsMatchRec> NewDataRecord();
// Stores rec at index gDataRecordCount (dropping stale entries beyond it) and counts it.
void AppendDataRecord(std::shared_ptr<CommonTypeLimsMatchRec> rec);
// The same for a data point read from a converted file, kept in the cache's compact form.
void AppendDataPoint(std::string_view locationUtf8, const OleDate& when, double value);
void AppendMetaRecord(std::shared_ptr<CustomMetaDataRec> rec);
// Back to a single empty entry and a count of 0, as the end-of-run clean-up leaves them. The
// data records' block in use is let go too: the next run starts a block of its own.
void ClearDataRecords();
void ClearMetaRecords();
// Gives the memory freed by a read or a run back to the system.
void ReleaseFreedMemory();

} // namespace CustomConfiguration
