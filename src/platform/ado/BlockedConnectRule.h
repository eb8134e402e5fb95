#pragma once

#include <QList>
#include <QtGlobal>

namespace ado::odbc {

// Whether a connect may be tried while connects given up earlier still block. A given-up connect
// holds a thread and the driver's open files until the driver lets it go, which may be never (a
// ticket cache FIFO removed while the client library waits on it). Giving every later connect up
// at once would stop the imports for good once the cause is gone; trying each one anew would pile
// blocked threads up. So a connect with the settings of a blocked one is tried again once that
// one has blocked a while (the cause may be gone), each further blocked connect doubling the
// wait, and no more than MostBlocked connects are left blocked in all. Since any connect tried may
// block, the connects being tried count too: a connect waits while blocked and tried ones fill
// the bound (they end or are given up within the time-out), and one due while blocked ones alone
// fill it is stuck: only a new process can try it.
class BlockedConnectRule {
public:
    static constexpr int MostBlocked = 3;
    // The wait after the first connect with a set of settings was given up.
    static constexpr qint64 FirstWaitSeconds = 20;

    enum class Verdict { Try, GiveUpAtOnce, Stuck, Wait };

    // sameSettings: how long ago each still-blocked connect with the same settings was given up
    // (seconds); blocked: how many connects block, whatever their settings; trying: how many are
    // being tried.
    static Verdict Judge(const QList<qint64>& sameSettings, qsizetype blocked, qsizetype trying);
    // How long after the youngest of `blocked` connects with the same settings was given up a new
    // connect is tried (seconds); 0 with none.
    static qint64 WaitSeconds(qsizetype blocked);
};

} // namespace ado::odbc
