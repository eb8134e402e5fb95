#pragma once

#include <QString>

namespace ado {

// The PostgreSQL client library under the driver looks for a Kerberos ticket before it connects
// (to offer an encrypted GSS session) and opens the ticket cache for it. The cache's default name,
// /tmp/krb5cc_<uid>, is one any local account can take first: a FIFO there holds every connect
// in the open for as long as it stays, out of reach of the connection time-out. Unless the
// environment names a cache itself (a site whose database logins use Kerberos names the one it
// keeps for the program's account), the program gives the library a cache in its own memory, which
// no other account can reach, and does not offer GSS encryption unless the environment or the
// connection settings ask for it.
class PrivateKerberosCache {
public:
    // The cache the program uses when the environment names none; no file is behind it.
    static const char* const MemoryCache;

    // Sets KRB5CCNAME (and PGGSSENCMODE, when unset) before the first connection; leaves both as
    // they are when KRB5CCNAME is set. Answers the cache in use.
    static QString Apply();
};

} // namespace ado
