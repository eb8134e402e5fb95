#pragma once

#include "import/source/SourceRecordCaches.h"

#include <QString>

// The data source's settings and its customisation hooks. The process-wide caches the source
// fills are SourceRecordCaches'.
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
// The largest export file the helper is given, in megabytes (ExportFileSizeLimit).
inline const QString KeyMaxFileMegabytes = QStringLiteral("K52907\\MAX_FILE_MEGABYTES");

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

// The caches' operations, under the names the source's callers have always used.
using SourceRecordCaches::AppendDataPoint;
using SourceRecordCaches::AppendDataRecord;
using SourceRecordCaches::AppendMetaRecord;
using SourceRecordCaches::ClearDataRecords;
using SourceRecordCaches::ClearMetaRecords;
using SourceRecordCaches::NewDataRecord;
using SourceRecordCaches::ReleaseFreedMemory;

} // namespace CustomConfiguration
