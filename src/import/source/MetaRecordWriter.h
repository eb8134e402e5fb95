#pragma once

class ExportFileLedger;

// Stores the metadata packets a scan read (the metadata cache) in the device metadata table of
// the root database (QELROOT), creating the table when it is missing. A record the database
// refuses as data has its file set aside through the ledger; any other failure keeps the file
// for the next run without counting against it, since the fault is the database's.
namespace MetaRecordWriter {
// False when the connection manager cannot be set up; a connection that cannot be opened
// raises, and the scan reports it.
bool Write(ExportFileLedger& ledger);
} // namespace MetaRecordWriter
