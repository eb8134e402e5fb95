/*
 * Writes each cached metadata record to the root database over one connection. A failure is
 * reported to the ledger against the file behind that record only. The connection is opened before
 * the table is checked, and it is closed after every record has been tried.
 */
#include "import/source/MetaRecordWriter.h"

#include "core/EventPump.h"
#include "core/ProgramLog.h"
#include "import/source/CustomK52907browser.h"
#include "import/source/ExportFileLedger.h"
#include "import/source/SourceRecordCaches.h"
#include "platform/ado/Connection.h"
#include "targetdb/ConnectHelpers.h"
#include "targetdb/ConnectionManager.h"
#include "targetdb/WriteFailure.h"

bool MetaRecordWriter::Write(ExportFileLedger& ledger) {
    ConnectionManager manager;
    // Without a manager, no connection is opened and the ledger is left untouched, so no file is
    // marked.
    if (!InitConnectionManager(manager)) {
        ProgramLog::Activity(QStringLiteral("Unable to init Vesk Oxil Connection Manager"), 0);
        return false;
    }
    ado::Connection connection;
    manager.ConfigCnn4QELROOT(connection);
    ProgramLog::Activity(QStringLiteral("Openning connection to Oxil."), 0);
    // Open raises on failure, so Close is then never reached and the caller reports the error.
    connection.Open();
    {
        // The block ends the browser's life before the connection is closed.
        CustomK52907browser browser;
        browser.setConnection(connection);
        if (browser.CreateTable()) {
            for (qint32 i = 0; i < gMetaRecordCount; ++i) {
                CustomMetaDataRec& rec = *gMetaRecords[static_cast<std::size_t>(i)];
                EventPump::poll();
                if (browser.WriteMetaRecord(rec))
                    continue;
                ProgramLog::Activity(
                    QStringLiteral("Unable to write LXN4500 MetaData record %1 into QELROOT.").arg(i), 0);
                // A record refused as data sets its file aside; any other failure keeps it, and
                // being the database's, does not count against the file.
                if (browser.LastFailure() == WriteFailureKind::DataRefusal)
                    ledger.NoteRefused(rec.SourceFile, QStringLiteral("QELROOT"));
                else
                    ledger.MarkKept(
                        rec.SourceFile,
                        QStringLiteral("its metadata record %1 could not be stored in QELROOT").arg(i),
                        false);
            }
        } else {
            ProgramLog::Activity(
                QStringLiteral("Unable to access/create LXN4500 MetaData storage in QELROOT."), 0);
            // Each cached record is marked, so a file with several metadata records is named once
            // for each of them.
            for (qint32 i = 0; i < gMetaRecordCount; ++i)
                ledger.MarkKept(gMetaRecords[static_cast<std::size_t>(i)]->SourceFile,
                                QStringLiteral("the metadata storage in QELROOT could not be used"), false);
        }
    }
    ProgramLog::Activity(QStringLiteral("Closing connection to Oxil."), 0);
    connection.Close();
    // True even when records failed, since those failures are kept in the ledger and not in the
    // answer.
    return true;
}
