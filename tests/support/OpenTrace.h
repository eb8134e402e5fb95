#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class E2eService;

// The files a running program opens, traced with strace from the moment it is attached to each of
// its threads; threads and processes it starts later are followed. Needs root (or ptrace rights
// over the program's account).
class OpenTrace {
public:
    OpenTrace(qint64 pid, const QString& output);
    ~OpenTrace();
    OpenTrace(const OpenTrace&) = delete;
    OpenTrace& operator=(const OpenTrace&) = delete;

    // Waits until strace says it attached to every thread.
    bool attached();
    // Waits for strace to end with the program; answers every open call it saw.
    QStringList calls();

    // One import of service with every file it opens traced: the first import waits for a tick of a
    // few seconds, so that the trace is attached before it (a start whose import began before the
    // trace is made again with a longer tick). Answers what went wrong, empty when calls holds the
    // trace; output is the trace file to use.
    static QString TracedRun(E2eService& service, const QString& output, QStringList& calls);
    // The traced calls that create a file under /tmp outside testFolder (a test's own folder lies
    // there too).
    static QStringList CreatedUnderTmp(const QStringList& calls, const QString& testFolder);

private:
    QProcess m_strace;
    QString m_output;
    QString m_said;
    int m_tasks = 0;
};
