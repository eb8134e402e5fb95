// The strict time-stamp reader of the data dialect, on any text:
// - a text it accepts is a date of the years 100..9999;
// - a plain "yyyy-MM-ddTHH:mm:ss" with every part in range reads back as the same text;
// - the data reader, which takes a fast path for plain stamps, adds a record for exactly the
//   texts ParseTimeStamp accepts, with exactly its date.
#include "import/source/CustomConfiguration.h"
#include "import/source/CustomSource.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <pugixml.hpp>
#include <string>

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "fuzz_timestamp: %s: \"%s\"\n", what, text.c_str());
    std::abort();
}

// True for a plain stamp whose parts all lie in their ranges, years from 100 (smaller ones are
// refused: a year of four digits stands as written).
bool inRangePlainStamp(const QString& text) {
    static const QRegularExpression plain(QStringLiteral(R"(^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)$)"));
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch())
        return false;
    const int year = m.captured(1).toInt();
    return year >= 100 && QDate::isValid(year, m.captured(2).toInt(), m.captured(3).toInt()) &&
           m.captured(4).toInt() < 24 && m.captured(5).toInt() < 60 && m.captured(6).toInt() < 60;
}

// The data reader's answer for one point carrying the stamp: the record's date, if it added one.
std::optional<OleDate> readerDate(const std::string& stamp) {
    pugi::xml_document doc;
    pugi::xml_node item = doc.append_child("ArrayOfLxn4500DataPoint").append_child("Lxn4500DataPoint");
    item.append_child("TypeOfData").text() = "Double";
    item.append_child("CrossRefId").text() = "A";
    item.append_child("TimeStamp").text() = stamp.c_str();
    item.append_child("DoubleValue").text() = "1";
    item.append_child("Int64Value");
    qint32 valid = 0;
    if (!CustomSource::LoadDataXML(doc.document_element(), valid))
        fail("the data reader refused a well-formed point", stamp);
    std::optional<OleDate> date;
    if (valid == 1)
        date = gDataRecords.at(0)->LimsCollectedDate;
    CustomConfiguration::ClearDataRecords();
    return date;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The XML reader sees element text, which ends at the first NUL.
    std::string stamp(reinterpret_cast<const char*>(data), size);
    stamp.resize(stamp.find('\0') == std::string::npos ? stamp.size() : stamp.find('\0'));
    const QString text = QString::fromUtf8(stamp.data(), static_cast<qsizetype>(stamp.size()));

    bool ok = false;
    const OleDate when = CustomSource::ParseTimeStamp(text, ok);
    if (ok) {
        const QDate date = when.date();
        if (!date.isValid() || date.year() < 100 || date.year() > 9999)
            fail("accepted a date outside 100..9999", stamp);
    }
    const QString trimmed = text.trimmed();
    static const QRegularExpression earlyYear(QStringLiteral(R"(^00\d\d-)"));
    if (ok && earlyYear.match(trimmed).hasMatch())
        fail("accepted a four-digit year before 100", stamp);
    if (inRangePlainStamp(trimmed)) {
        if (!ok)
            fail("refused a plain stamp in range", stamp);
        if (when.format(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) != trimmed)
            fail("a plain stamp did not read back as itself", stamp);
    }

    const std::optional<OleDate> viaReader = readerDate(stamp);
    if (viaReader.has_value() != ok)
        fail("the data reader and ParseTimeStamp disagree on accepting", stamp);
    if (ok && viaReader->serial() != when.serial())
        fail("the data reader and ParseTimeStamp disagree on the date", stamp);
    return 0;
}
