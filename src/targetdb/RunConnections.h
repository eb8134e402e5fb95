#pragma once

#include <QString>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <utility>

namespace ado {
class Connection;
}

// The open connections of one import command. A run reaches each facility database in four
// phases (gathering, lock date, definitions, writes) and the root database once per facility;
// every open costs a login and the driver's set-up, which at thirty facilities is most of the
// run. While a RunConnections lives, a connection released after a clean use stays open, and the
// next open of the same connection string takes it back once it has answered a probe: one that
// broke between phases is replaced by a new one instead of failing the phase. Without a live
// RunConnections, Open opens and Release closes, as a single open always did.
class RunConnections {
public:
    using Opener = void (*)(ado::Connection&);

    // maxKept: the limit below (smaller in tests).
    explicit RunConnections(std::size_t maxKept = MaxKept);
    // Closes every connection still kept.
    ~RunConnections();
    RunConnections(const RunConnections&) = delete;
    RunConnections& operator=(const RunConnections&) = delete;

    // Makes cnn, configured but closed, an open connection: the kept one with the same connection
    // string when it answers the probe (it takes cnn's time-outs and cursor location), else cnn
    // opened by opener. Raises what opener raises.
    static void Open(std::unique_ptr<ado::Connection>& cnn, Opener opener = nullptr);
    // Ends a clean use of cnn: kept for the rest of the command while a RunConnections lives, cnn
    // is open and fewer than its limit are kept; closed otherwise.
    static void Release(std::unique_ptr<ado::Connection> cnn);

    // Lends the kept connection of this connection string to a thread of its own that runs warm
    // on it, so that the next use finds the server ready: the next Open of the same string waits
    // for warm to end and takes the connection back as a kept one. warm must only read; what it
    // raises is dropped (the probe of that Open tells whether the connection still serves).
    // Nothing happens when no such connection is kept.
    static void WarmAhead(const QString& connectionString, std::function<void(ado::Connection&)> warm);

    // How many connections are kept now (for tests).
    static int KeptCount();

    // At most this many idle connections are kept: a plant of many facilities must not hold a
    // server session per facility for a whole command. A connection released when that many are
    // kept is closed, not one kept before it: the phases visit the facilities in the same order
    // every time, so the first ones stay kept from phase to phase and only the others log in anew,
    // as every phase once did.
    static constexpr std::size_t MaxKept = 64;

private:
    static bool Answers(ado::Connection& cnn);
    // The kept connection of the key, no longer kept; null when none is.
    std::unique_ptr<ado::Connection> TakeKept(const QString& key);
    // Puts the lent connection of the key back among the kept ones, once its warming has ended.
    void TakeBackLent(const QString& key);

    std::list<std::pair<QString, std::unique_ptr<ado::Connection>>> m_kept;
    // Connections lent by WarmAhead, each coming back when its warming ends.
    std::list<std::pair<QString, std::future<std::unique_ptr<ado::Connection>>>> m_lent;
    std::size_t m_maxKept;
    RunConnections* m_outer = nullptr;
    static RunConnections* s_current;
};
