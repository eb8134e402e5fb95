#include "platform/ado/PrivateKerberosCache.h"

#include <QtGlobal>

namespace ado {

const char* const PrivateKerberosCache::MemoryCache = "MEMORY:K52907";

QString PrivateKerberosCache::Apply() {
    if (!qEnvironmentVariableIsEmpty("KRB5CCNAME"))
        return qEnvironmentVariable("KRB5CCNAME");
    qputenv("KRB5CCNAME", MemoryCache);
    // Without a ticket there is nothing to encrypt with; the library need not look for one.
    if (!qEnvironmentVariableIsSet("PGGSSENCMODE"))
        qputenv("PGGSSENCMODE", "disable");
    return QString::fromLatin1(MemoryCache);
}

} // namespace ado
