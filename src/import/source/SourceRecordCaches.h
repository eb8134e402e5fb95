#pragma once

#include "import/source/CommonTypeLimsMatchRec.h"
#include "import/source/CustomMetaDataRec.h"
#include "import/source/DataRecordCache.h"

#include <QString>
#include <memory>
#include <string_view>
#include <vector>

// The data source's two process-wide caches: the records read from the converted data files and
// the metadata packets, and the block allocator the data records are made from.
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

namespace SourceRecordCaches {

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

} // namespace SourceRecordCaches
