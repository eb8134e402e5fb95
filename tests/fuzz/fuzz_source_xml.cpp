// The data source's readers of the converter's two XML dialects, on any document: parsed as the
// source parses the converter's output, then read by the reader the root element names (the
// other one refuses it at once). Besides not crashing, the records a read adds must be usable:
// as many as it counted, each with a location, a finite value and a representable date. The
// streaming reader the data source reads files with must read every document it takes as XML
// exactly as the tree's readers do: the same result, count and records (it may refuse as not
// well-formed what the tree's lenient parser takes).
#include "FuzzInput.h"
#include "import/source/ConvertedXmlStreamReader.h"
#include "import/source/CustomConfiguration.h"
#include "import/source/CustomSource.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_source_xml: %s\n", what);
    std::abort();
}

void checkDataRecords(qint32 before, qint32 valid) {
    if (gDataRecordCount != before + valid)
        fail("the data record count differs from the records read");
    for (qint32 i = before; i < gDataRecordCount; ++i) {
        const auto& rec = gDataRecords.at(static_cast<std::size_t>(i));
        if (!rec || rec->LimsLocation.isEmpty())
            fail("a data record without a location");
        if (!std::isfinite(rec->LimsResult.toDouble()))
            fail("a data record with a value that is no finite number");
        const QDate date = rec->LimsCollectedDate.date();
        if (!date.isValid() || date.year() < 100 || date.year() > 9999)
            fail("a data record with a date outside 100..9999");
    }
}

void checkMetaRecords(qint32 before, qint32 valid) {
    if (gMetaRecordCount != before + valid)
        fail("the metadata record count differs from the records read");
    for (qint32 i = before; i < gMetaRecordCount; ++i) {
        const auto& rec = gMetaRecords.at(static_cast<std::size_t>(i));
        if (!rec || rec->a_CrossRefId.isEmpty() || rec->b_CrossRefName.isEmpty())
            fail("a metadata record without an id or a name");
    }
}

FuzzInput* gInput = nullptr;

// What a read left: its result, its count and the records it added, as text.
struct Reading {
    bool ok = false;
    qint32 valid = 0;
    QStringList records;
};

QStringList records(ConvertedXmlRules::Dialect dialect) {
    QStringList out;
    if (dialect == ConvertedXmlRules::Dialect::Data) {
        std::shared_ptr<CommonTypeLimsMatchRec> scratch;
        for (qint32 i = 0; i < gDataRecordCount; ++i) {
            const auto rec = gDataRecords.view(static_cast<std::size_t>(i), scratch);
            out << rec->LimsLocation + QLatin1Char('|') +
                       QString::number(rec->LimsCollectedDate.serial(), 'g', 17) + QLatin1Char('|') +
                       QString::number(rec->LimsResult.toDouble(), 'g', 17);
        }
    } else {
        for (qint32 i = 0; i < gMetaRecordCount; ++i) {
            const auto& m = *gMetaRecords.at(static_cast<std::size_t>(i));
            out << m.a_CrossRefId + QLatin1Char('|') + m.b_CrossRefName + QLatin1Char('|') +
                       m.c_FrequencyId.toString() + QLatin1Char('|') + m.d_StatisticId.toString() +
                       QLatin1Char('|') +
                       (m.e_ScalingFactor.isNull() ? QStringLiteral("<null>") : m.e_ScalingFactor.toString());
        }
    }
    return out;
}

void clearCaches() {
    CustomConfiguration::ClearDataRecords();
    CustomConfiguration::ClearMetaRecords();
}

void compareWithStream(ConvertedXmlRules::Dialect dialect, const Reading& tree) {
    clearCaches();
    Reading stream;
    QString detail;
    const auto outcome =
        ConvertedXmlStreamReader::Read(QString::fromStdString(gInput->path()), dialect, stream.valid, detail);
    using Outcome = ConvertedXmlStreamReader::Outcome;
    if (outcome == Outcome::NotXml)
        return;
    if (outcome != Outcome::Read && outcome != Outcome::NotInFormat)
        fail("the streaming reader could not read its file");
    stream.ok = outcome == Outcome::Read;
    stream.records = records(dialect);
    if (stream.ok != tree.ok || stream.valid != tree.valid || stream.records != tree.records)
        fail("the streaming reader read the document differently from the tree's reader");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static FuzzInput input("source.xml");
    gInput = &input;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size, pugi::parse_default | pugi::parse_ws_pcdata_single))
        return 0;
    const pugi::xml_node root = doc.document_element();
    gInput->write(data, size);

    // The caches are process-wide; each read starts from empty ones, as each run does.
    clearCaches();
    Reading tree;
    tree.ok = CustomSource::LoadDataXML(root, tree.valid);
    if (tree.ok)
        checkDataRecords(0, tree.valid);
    tree.records = records(ConvertedXmlRules::Dialect::Data);
    compareWithStream(ConvertedXmlRules::Dialect::Data, tree);

    clearCaches();
    tree = Reading();
    tree.ok = CustomSource::LoadMetaXML(root, tree.valid);
    if (tree.ok)
        checkMetaRecords(0, tree.valid);
    tree.records = records(ConvertedXmlRules::Dialect::Meta);
    compareWithStream(ConvertedXmlRules::Dialect::Meta, tree);

    clearCaches();
    return 0;
}
