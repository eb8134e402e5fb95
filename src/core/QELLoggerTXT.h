#pragma once

#include "core/OleDate.h"

#include <QDateTime>
#include <QString>
#include <functional>

// The log writer: timestamped lines ("hh:mm:ss : text") into a file named by its opening time
// and the run-mode postfix, renewed at each start and each change of date, with age-based
// clean-up and, in service mode, a ".log_handle" file naming the current log.
//
// The folder belongs to the service account, and a run may have more rights than that account:
// a text is written on one line whatever it holds (LogText), a log file is created without
// following a link (a link under its name is reported on standard error and the next name used),
// and the clean-up removes only files named like logs, inside the folder, never through a link.
class QELLoggerTXT {
public:
    // The local clock; tests replace it to cross midnight or clock hours.
    using Clock = std::function<QDateTime()>;

    QELLoggerTXT();
    ~QELLoggerTXT();
    QELLoggerTXT(const QELLoggerTXT&) = delete;
    QELLoggerTXT& operator=(const QELLoggerTXT&) = delete;

    void setLogPath(const QString& folder);
    QString LogPath() const;
    void setPrefix(const QString& prefix);
    QString Prefix() const;
    void setPostfix(const QString& postfix);
    QString Postfix() const;
    // The verbosity that writes no line at all, not even level 0 (the service applies the
    // stored value as it stands, and -1 there means a silent log).
    static constexpr qint16 SilentVerbosity = -1;
    // Kept within 0..9, except SilentVerbosity.
    void setVerbosity(qint16 level);
    qint16 Verbosity() const;
    // Bytes written before the file is flushed; 1 puts every line on disk at once.
    void setBufferLength(qint32 lines);
    qint32 BufferLength() const;
    void setEnabled(bool on);
    bool Enabled() const;
    void setLogHandleAssertion(bool on);
    bool LogHandleAssertion() const;
    // Where the ".log_handle" file goes; defaults to <exe folder>/<exe name>.log_handle.
    void setHandleFilePath(const QString& path);
    QString HandleFilePath() const;
    void setClock(Clock clock);

    void WriteLog(const QString& what, qint16 verbosityLevel = 0);
    // A routine line written once per value: it may wait in memory for up to FlushInterval (or
    // until the next ordinary line, flush or close), so that a run of them costs one file write
    // instead of one each.
    void WriteLogSoon(const QString& what, qint16 verbosityLevel = 0);
    static constexpr int FlushIntervalMs = 250;
    // Puts every line written so far into the file.
    void flush();
    // The same for a process that is about to die of a fatal signal: only what is safe there,
    // and nothing when another thread holds the log.
    void flushForCrash();
    void closeLog();
    void AssertVerbosity();
    void LSM_Init(qint16 keepDays);
    void LSM_Run();

    // The file currently written (empty before the first line).
    QString CurrentLogFile() const;

    // Last-write time in local time; a file that cannot be read gives a time long past.
    static OleDate GetLastModifiedFileTime(const QString& path);
    // Size in bytes (low 32 bits); 0 on error.
    static quint32 GetFileSizeInBytes(const QString& path);
    static bool KillFileAndDiscardError(const QString& path);

private:
    struct Impl;
    Impl* d;
};
