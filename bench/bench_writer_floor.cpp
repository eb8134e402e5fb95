// The floor of an import's write phase: a bare loop over one ODBC connection that issues, per
// value, exactly the database calls the facility writer must issue for an interval value that
// has no stored row yet: the probe query, the slot seek and the write.
//
//   bench_writer_floor CONNECTION_STRING N M FIRST_VARID [prepared|direct] [F]
//
// CONNECTION_STRING is an ODBC connection string of the facility database. The values are those
// an import of N data points spread over M hourly variables (ids FIRST_VARID..FIRST_VARID+M-1),
// one point per variable per hour from 2015-11-06 00:00, writes. "prepared" prepares the three
// statements once and only executes them per value (the strict floor); "direct" sends each call
// as a new statement text on a fresh statement handle, as a layer without statement caching
// does. The time counts the loop only: the login and the preparing come before it.
//
// With F, the values go to F facility databases as an import of a plant of F facilities writes
// them: variable k (from FIRST_VARID) into database <D>_<f> with f = ((k - FIRST_VARID) mod F) + 1,
// where <D> is the Database of CONNECTION_STRING. The databases are written one after the other,
// each over a login of its own, and here the time counts the logins, the preparing and the
// disconnects too: the least a client pays to write the same values into F databases.
//
// Prints one line: values, seconds, values per second, and the process's CPU time (user +
// system, connections included) per value.
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using u16 = std::u16string;

std::vector<SQLWCHAR> wide(const std::string& text) {
    std::vector<SQLWCHAR> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    SQLCHAR state[6] = {}, message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (handle)
        SQLGetDiagRecA(type, handle, 1, state, &native, message, sizeof message, &length);
    std::fprintf(stderr, "bench_writer_floor: %s: %s %s\n", what, state, message);
    std::exit(1);
}

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
        fail(type, handle, what);
}

// Civil date of day d after 1970-01-01.
void civilFromDays(long long z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

SQL_TIMESTAMP_STRUCT stamp(long long secondsSinceEpoch) {
    SQL_TIMESTAMP_STRUCT ts{};
    int y;
    unsigned m, d;
    civilFromDays(secondsSinceEpoch / 86400, y, m, d);
    const long long s = secondsSinceEpoch % 86400;
    ts.year = static_cast<SQLSMALLINT>(y);
    ts.month = static_cast<SQLUSMALLINT>(m);
    ts.day = static_cast<SQLUSMALLINT>(d);
    ts.hour = static_cast<SQLUSMALLINT>(s / 3600);
    ts.minute = static_cast<SQLUSMALLINT>(s / 60 % 60);
    ts.second = static_cast<SQLUSMALLINT>(s % 60);
    return ts;
}

// The parameter buffers of one value, bound once to the prepared statements.
struct Row {
    SQL_TIMESTAMP_STRUCT slotStart{}, slotEnd{};
    SQLINTEGER varid = 0, status = 0;
    double value = 0;
    SQLWCHAR text[256] = {};
    SQLLEN textLen = 0;
    SQLWCHAR audit[51] = {};
    SQLLEN auditLen = 0;
    // seek outputs
    double outValue = 0;
    SQLWCHAR outText[256] = {};
    SQLINTEGER outVarid = 0, outStatus = 0, outForced = 0;
    SQLWCHAR outAudit[51] = {};
    SQL_TIMESTAMP_STRUCT outAuditTime{}, outDate{};
    SQLLEN ind[16] = {};
};

void bindIn(SQLHSTMT s, SQLUSMALLINT n, SQLSMALLINT c, SQLSMALLINT sql, SQLULEN size, SQLSMALLINT digits,
            void* buffer, SQLLEN length, SQLLEN* ind) {
    check(SQLBindParameter(s, n, SQL_PARAM_INPUT, c, sql, size, digits, buffer, length, ind), SQL_HANDLE_STMT,
          s, "bind");
}

void bindOut(SQLHSTMT s, SQLUSMALLINT n, SQLSMALLINT c, SQLSMALLINT sql, SQLULEN size, SQLSMALLINT digits,
             void* buffer, SQLLEN length, SQLLEN* ind) {
    *ind = SQL_NULL_DATA;
    check(SQLBindParameter(s, n, SQL_PARAM_OUTPUT, c, sql, size, digits, buffer, length, ind),
          SQL_HANDLE_STMT, s, "bind");
}

void bindSeek(SQLHSTMT s, Row& r) {
    static SQLLEN zero = 0;
    bindIn(s, 1, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &r.slotStart, 0, &zero);
    bindIn(s, 2, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r.varid, 0, &zero);
    bindOut(s, 3, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r.outValue, 0, &r.ind[3]);
    bindOut(s, 4, SQL_C_WCHAR, SQL_WVARCHAR, 255, 0, r.outText, sizeof r.outText, &r.ind[4]);
    bindOut(s, 5, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r.outVarid, 0, &r.ind[5]);
    bindOut(s, 6, SQL_C_WCHAR, SQL_WVARCHAR, 50, 0, r.outAudit, sizeof r.outAudit, &r.ind[6]);
    bindOut(s, 7, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &r.outAuditTime, 0, &r.ind[7]);
    bindOut(s, 8, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &r.outDate, 0, &r.ind[8]);
    bindIn(s, 9, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &r.slotStart, 0, &zero);
    bindIn(s, 10, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &r.slotEnd, 0, &zero);
    bindOut(s, 11, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r.outStatus, 0, &r.ind[11]);
    bindOut(s, 12, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r.outForced, 0, &r.ind[12]);
}

void bindWrite(SQLHSTMT s, Row& r) {
    static SQLLEN zero = 0;
    bindIn(s, 1, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &r.slotStart, 0, &zero);
    bindIn(s, 2, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r.varid, 0, &zero);
    bindIn(s, 3, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r.value, 0, &zero);
    bindIn(s, 4, SQL_C_WCHAR, SQL_WVARCHAR, 255, 0, r.text, sizeof r.text, &r.textLen);
    bindIn(s, 5, SQL_C_WCHAR, SQL_WVARCHAR, 50, 0, r.audit, sizeof r.audit, &r.auditLen);
    bindIn(s, 6, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &r.slotStart, 0, &zero);
    bindIn(s, 7, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &r.slotEnd, 0, &zero);
    bindIn(s, 8, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r.status, 0, &zero);
}

void setText(SQLWCHAR* out, SQLLEN& len, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<SQLWCHAR>(text[i]);
    out[text.size()] = 0;
    len = static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR));
}

// Runs a statement and reads whatever it answers, as the writer does (probe: its one count).
void runAndDrain(SQLHSTMT s, bool prepared, const std::vector<SQLWCHAR>& text) {
    const SQLRETURN rc =
        prepared ? SQLExecute(s) : SQLExecDirectW(s, const_cast<SQLWCHAR*>(text.data()), SQL_NTS);
    check(rc, SQL_HANDLE_STMT, s, "execute");
    SQLSMALLINT columns = 0;
    SQLNumResultCols(s, &columns);
    if (columns > 0) {
        while (SQLFetch(s) == SQL_SUCCESS) {
            SQLINTEGER v = 0;
            SQLLEN ind = 0;
            SQLGetData(s, 1, SQL_C_SLONG, &v, 0, &ind);
        }
    }
    SQLFreeStmt(s, SQL_CLOSE);
}

// The share of one database: its variables are firstVarid + stride * j for j below count, one
// value each per hour, values in all.
struct Share {
    int firstVarid = 1;
    int stride = 1;
    int count = 1;
    long long values = 0;
};

// Logs into the database, writes its share and disconnects; answers the seconds of the loop
// alone. The share's values in time order: every variable's value of an hour before the next
// hour's.
double writeShare(SQLHENV env, const std::string& connection, const Share& share, bool prepared) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::vector<SQLWCHAR> cs = wide(connection);
    check(SQLDriverConnectW(dbc, nullptr, cs.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "connect");

    const std::vector<SQLWCHAR> probeText = wide("select count(id) from approvalini");
    const std::vector<SQLWCHAR> seekText = wide("{call SEEKFDDH(?,?,?,?,?,?,?,?,?,?,?,?)}");
    const std::vector<SQLWCHAR> writeText = wide("{call WRITEDDH(?,?,?,?,?,?,?,?)}");
    SQLHSTMT probe, seek, write;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &probe);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &seek);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &write);
    Row r;
    setText(r.audit, r.auditLen, "VIA_K52907");
    bindSeek(seek, r);
    bindWrite(write, r);
    if (prepared) {
        check(SQLPrepareW(probe, const_cast<SQLWCHAR*>(probeText.data()), SQL_NTS), SQL_HANDLE_STMT, probe,
              "prepare");
        check(SQLPrepareW(seek, const_cast<SQLWCHAR*>(seekText.data()), SQL_NTS), SQL_HANDLE_STMT, seek,
              "prepare");
        check(SQLPrepareW(write, const_cast<SQLWCHAR*>(writeText.data()), SQL_NTS), SQL_HANDLE_STMT, write,
              "prepare");
    }

    const long long start = 16745LL * 86400; // 2015-11-06 00:00
    const auto t0 = std::chrono::steady_clock::now();
    for (long long i = 0; i < share.values; ++i) {
        const long long step = i / share.count;
        r.varid = share.firstVarid + share.stride * static_cast<int>(i % share.count);
        r.slotStart = stamp(start + step * 3600);
        r.slotEnd = stamp(start + step * 3600 + 3600);
        r.value =
            std::round((50.0 + 12.5 * std::sin(2.0 * M_PI * static_cast<double>(step) / 24.0)) * 100) / 100;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", r.value);
        setText(r.text, r.textLen, text);
        runAndDrain(probe, prepared, probeText);
        for (int k = 3; k <= 12; ++k)
            r.ind[k] = SQL_NULL_DATA;
        runAndDrain(seek, prepared, seekText);
        if (r.ind[5] != SQL_NULL_DATA && r.outStatus > r.status)
            continue; // a stored row of higher status wins; never the case on a fresh database
        runAndDrain(write, prepared, writeText);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    SQLFreeHandle(SQL_HANDLE_STMT, probe);
    SQLFreeHandle(SQL_HANDLE_STMT, seek);
    SQLFreeHandle(SQL_HANDLE_STMT, write);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return seconds;
}

// connection with its Database value followed by "_<f>".
std::string databaseOf(const std::string& connection, int f) {
    const std::string key = "Database=";
    const auto at = connection.find(key);
    if (at == std::string::npos) {
        std::fprintf(stderr, "bench_writer_floor: the connection string names no Database\n");
        std::exit(2);
    }
    const auto end = connection.find(';', at);
    const auto cut = end == std::string::npos ? connection.size() : end;
    return connection.substr(0, cut) + "_" + std::to_string(f) + connection.substr(cut);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: bench_writer_floor CONNECTION_STRING N M FIRST_VARID [prepared|direct] [F]\n");
        return 2;
    }
    const std::string connection = argv[1];
    const long long n = std::atoll(argv[2]);
    const int m = std::atoi(argv[3]);
    const int firstVarid = std::atoi(argv[4]);
    const bool prepared = argc < 6 || std::strcmp(argv[5], "direct") != 0;
    const int databases = argc < 7 ? 0 : std::atoi(argv[6]);

    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    const long long steps = (n + m - 1) / m;
    double seconds = 0;
    if (databases <= 0) {
        seconds = writeShare(env, connection, Share{firstVarid, 1, m, n}, prepared);
    } else {
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 1; f <= databases && f <= m; ++f) {
            const int count = (m - f) / databases + 1;
            writeShare(env, databaseOf(connection, f),
                       Share{firstVarid + f - 1, databases, count, steps * count}, prepared);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("floor(%s): %lld values in %.3f s = %.0f values/s; cpu %.3f s = %.1f us/value\n",
                prepared ? "prepared" : "direct", n, seconds, static_cast<double>(n) / seconds, cpu,
                cpu * 1e6 / static_cast<double>(n));
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
