// Reader benchmark: generated export files of N data points are converted by the helper and read
// by LoadDataXML into the record cache, next to the floor of a bare pugixml parse of the same XML.
//
//   bench_reader [--sizes 10000,100000,1000000] [--ids 50] [--work DIR] [--repeat R]
//
// Each size runs in a child process of its own so that its peak memory is its own. Figures:
// data points per second of the helper (process start included), of the bare parse, of
// LoadDataXML alone and of the program's read (parse + LoadDataXML, as the data source does it);
// the heap the cache keeps per million records and the peak resident set. The streaming read
// (ConvertedXmlStreamReader, as the data source reads now) runs first in each child, so that
// its peak resident set is taken before any tree is built.
#include "BenchSupport.h"
#include "import/source/ConvertedXmlStreamReader.h"
#include "import/source/CustomConfiguration.h"
#include "import/source/CustomSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <pugixml.hpp>

namespace {

// The options the data source parses the helper's output with.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

struct Options {
    QList<qint64> sizes{10000, 100000, 1000000};
    int ids = 50;
    QString work;
    int repeat = 3;
    qint64 one = 0; // child mode: one size
};

Options parse(const QStringList& args) {
    Options o;
    o.work = QDir::tempPath() + QStringLiteral("/k52907_bench_reader");
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == QLatin1String("--sizes")) {
            o.sizes.clear();
            for (const QString& s : value.split(QLatin1Char(',')))
                o.sizes.append(static_cast<qint64>(s.toDouble()));
        } else if (key == QLatin1String("--ids"))
            o.ids = value.toInt();
        else if (key == QLatin1String("--work"))
            o.work = value;
        else if (key == QLatin1String("--repeat"))
            o.repeat = value.toInt();
        else if (key == QLatin1String("--one"))
            o.one = value.toLongLong();
    }
    return o;
}

void fail(const QString& why) {
    std::fprintf(stderr, "bench_reader: %s\n", qPrintable(why));
    std::exit(1);
}

// Generates and converts the export file once per size; answers the XML path and the helper's
// seconds (0 when the XML was already there from an earlier run of the same size).
QString prepare(const Options& o, qint64 n, double& helperSeconds) {
    const QString tag = QStringLiteral("n%1_ids%2").arg(n).arg(o.ids);
    const QString exportFile = o.work + QStringLiteral("/%1.ready").arg(tag);
    const QString xmlFile = o.work + QStringLiteral("/%1.xml").arg(tag);
    const qint64 steps = (n + o.ids - 1) / o.ids;
    if (!QFileInfo::exists(exportFile) &&
        bench::run(QStringLiteral(K52907_BENCH_GEN),
                   {QStringLiteral("data"), exportFile, QStringLiteral("--id-count"), QString::number(o.ids),
                    QStringLiteral("--id-prefix"), QStringLiteral("P"), QStringLiteral("--points"),
                    QString::number(steps), QStringLiteral("--pattern"), QStringLiteral("sine"),
                    QStringLiteral("--base"), QStringLiteral("50"), QStringLiteral("--increment"),
                    QStringLiteral("12.5")}) != 0)
        fail(QStringLiteral("the generator failed"));

    // The helper works in its own folder: a copy of it beside its exchange files.
    const QString folder = o.work + QStringLiteral("/helper_") + tag;
    QDir().mkpath(folder);
    const QString helper = folder + QStringLiteral("/K52907_Helper");
    QFile::remove(helper);
    if (!QFile::copy(QStringLiteral(K52907_BENCH_HELPER), helper))
        fail(QStringLiteral("cannot copy the helper"));
    QFile::setPermissions(helper, QFile::permissions(helper) | QFileDevice::ExeOwner);
    QFile::remove(folder + QStringLiteral("/K52907_Helper.data"));
    QFile::remove(folder + QStringLiteral("/K52907_Helper.out"));
    if (!QFile::copy(exportFile, folder + QStringLiteral("/K52907_Helper.data")))
        fail(QStringLiteral("cannot copy the export file"));
    const double t0 = bench::now();
    if (bench::run(helper, {}) != 0)
        fail(QStringLiteral("the helper failed"));
    helperSeconds = bench::now() - t0;
    QFile::remove(xmlFile);
    if (!QFile::rename(folder + QStringLiteral("/K52907_Helper.out"), xmlFile))
        fail(QStringLiteral("the helper wrote no output"));
    return xmlFile;
}

int child(const Options& o) {
    const qint64 n = o.one;
    double helperSeconds = 0;
    const QString xml = prepare(o, n, helperSeconds);
    const QByteArray path = QFile::encodeName(xml);

    // The streaming read, before anything else has grown the heap.
    double bestStream = 1e99;
    std::int64_t streamCacheBytes = 0;
    for (int r = 0; r < o.repeat; ++r) {
        CustomConfiguration::ClearDataRecords();
        const std::int64_t h0 = bench::heapInUse();
        qint32 read = 0;
        QString detail;
        const double t0 = bench::now();
        if (ConvertedXmlStreamReader::Read(xml, ConvertedXmlRules::Dialect::Data, read, detail) !=
                ConvertedXmlStreamReader::Outcome::Read ||
            read != n)
            fail(QStringLiteral("the streaming read failed: %1").arg(detail));
        bestStream = std::min(bestStream, bench::now() - t0);
        streamCacheBytes = bench::heapInUse() - h0;
    }
    const std::int64_t streamPeak = bench::peakRss();
    CustomConfiguration::ClearDataRecords();

    double bestParse = 1e99, bestLoad = 1e99;
    std::int64_t cacheBytes = 0, docBytes = 0;
    qint32 valid = 0;
    for (int r = 0; r < o.repeat; ++r) {
        CustomConfiguration::ClearDataRecords();
        const std::int64_t h0 = bench::heapInUse();
        double parseSeconds = 0, loadSeconds = 0;
        {
            pugi::xml_document doc;
            const double t0 = bench::now();
            if (!doc.load_file(path.constData(), kParseOptions))
                fail(QStringLiteral("the XML does not parse"));
            const double t1 = bench::now();
            docBytes = bench::heapInUse() - h0;
            if (!CustomSource::LoadDataXML(doc.document_element(), valid))
                fail(QStringLiteral("LoadDataXML failed"));
            const double t2 = bench::now();
            parseSeconds = t1 - t0;
            loadSeconds = t2 - t1;
        }
        cacheBytes = bench::heapInUse() - h0;
        if (qEnvironmentVariableIsSet("K52907_BENCH_VERBOSE"))
            std::fprintf(stderr, "  run %d: parse %.3f s, LoadDataXML %.3f s\n", r, parseSeconds,
                         loadSeconds);
        bestParse = std::min(bestParse, parseSeconds);
        bestLoad = std::min(bestLoad, loadSeconds);
    }
    if (valid != n)
        fail(QStringLiteral("read %1 records of %2").arg(valid).arg(n));
    const double dn = static_cast<double>(n);
    QTextStream out(stdout);
    out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 | %12 | %13\n")
               .arg(n, 9)
               .arg(bench::rate(dn / helperSeconds) + QStringLiteral("/s"), 11)
               .arg(bench::rate(dn / bestParse) + QStringLiteral("/s"), 11)
               .arg(bench::rate(dn / bestLoad) + QStringLiteral("/s"), 11)
               .arg(bench::rate(dn / (bestParse + bestLoad)) + QStringLiteral("/s"), 11)
               .arg(QString::number((bestParse + bestLoad) / bestParse, 'f', 2) + QStringLiteral("x"), 6)
               .arg(bench::mib(static_cast<double>(docBytes)), 10)
               .arg(bench::mib(static_cast<double>(cacheBytes) * 1e6 / dn), 10)
               .arg(QString::number(static_cast<double>(cacheBytes) / dn, 'f', 0), 6)
               .arg(bench::mib(static_cast<double>(bench::peakRss())), 10)
               .arg(bench::rate(dn / bestStream) + QStringLiteral("/s"), 11)
               .arg(QString::number(static_cast<double>(streamCacheBytes) / dn, 'f', 0), 6)
               .arg(bench::mib(static_cast<double>(streamPeak)), 10);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o = parse(app.arguments());
    QDir().mkpath(o.work);
    if (o.one > 0)
        return child(o);

    std::printf("reader benchmark: %d ids, best of %d reads; work folder %s\n", o.ids, o.repeat,
                qPrintable(o.work));
    std::printf("%9s | %11s | %11s | %11s | %11s | %6s | %10s | %10s | %6s | %10s | %11s | %6s | %10s\n",
                "points", "helper", "bare parse", "LoadDataXML", "read", "read/parse", "XML tree", "cache/1M",
                "B/rec", "peak RSS", "stream read", "B/rec", "stream RSS");
    std::fflush(stdout);
    for (qint64 n : o.sizes) {
        const int rc = bench::run(app.applicationFilePath(),
                                  {QStringLiteral("--one"), QString::number(n), QStringLiteral("--ids"),
                                   QString::number(o.ids), QStringLiteral("--work"), o.work,
                                   QStringLiteral("--repeat"), QString::number(n >= 1000000 ? 2 : o.repeat)});
        if (rc != 0)
            return rc;
    }
    return 0;
}
