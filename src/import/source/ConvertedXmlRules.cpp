/*
 * Applies the per-item rules of the helper's data and metadata XML dialects: an item's five child
 * texts come in the dialect's fixed order, are checked, converted and appended to the shared
 * source record caches. Counts of valid items and of refused time stamps are kept for the closing
 * log lines. Data points first try fast paths for plain numbers and fixed-layout stamps, and fall
 * back to ConvertedTimeStamp::Parse and the grouped-number reader. A caller checks the root with
 * acceptRoot, passes each item to readItem, then writes logFailure after a refused item or
 * logTotal after a full read.
 */
#include "import/source/ConvertedXmlRules.h"

#include "core/OleDate.h"
#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELLoggerTXT.h"
#include "core/QelError.h"
#include "core/Variant.h"
#include "core/VbConvert.h"
#include "import/source/ConvertedTimeStamp.h"
#include "import/source/SourceRecordCaches.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <memory>

namespace {

// The view is not null-terminated, so its size is passed; the bytes are decoded as UTF-8.
QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The number text of a value in the program's fixed (US-English) number format: "." as the
// decimal separator and "," grouping thousands.
double regionalNumber(const QString& text) {
    // Compiled once. Matches only well-formed thousands groups, so "1,234.5" loses its commas and
    // reads as 1234.5, while "1,23" is passed on unchanged to parseDouble.
    static const QRegularExpression grouped(
        QStringLiteral(R"(^\s*[+-]?\d{1,3}(,\d{3})+(\.\d*)?([eE][+-]?\d+)?\s*$)"));
    if (text.contains(QLatin1Char(',')) && grouped.match(text).hasMatch())
        return VbConvert::parseDouble(QString(text).remove(QLatin1Char(',')));
    return VbConvert::parseDouble(text);
}

// The common shapes of a data point's texts, read without building strings; anything else goes
// the general way, which gives the same answer for these shapes.
std::optional<double> plainNumber(std::string_view text) {
    // The first character must be a digit, '-' or '.', so texts such as "+5" take the general way.
    if (text.empty() ||
        !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '.'))
        return std::nullopt;
    // Any other character (a comma, a blank, a letter) leaves the text to the general way.
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
              c == 'E'))
            return std::nullopt;
    double value = 0;
    // from_chars ignores the locale and must consume the whole text; an out-of-range value such as
    // "1e400" reports an error and also goes the general way.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Days from 1970-01-01 of a proleptic Gregorian date (valid months and days only).
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // Counts years from March so the leap day falls at the end of a year; era is the 400-year
    // cycle of 146097 days, floored for negative years. Example 1970-01-01: y = 1969, era = 4, yoe
    // = 369, doy = 306, doe = 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// Gregorian leap rule; m must be 1..12, which plainTimeStamp checks before calling.
constexpr unsigned daysInMonth(int y, int m) {
    constexpr unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// Accepts only digits at fixed places, a year from 1900 and parts already in range; anything else
// returns none so ConvertedTimeStamp::Parse decides, including its carry-over of "24:00:00".
// Example: "1900-01-01T12:00:00" gives 2 days past the epoch plus 0.5, that is 2.5.
std::optional<OleDate> plainTimeStamp(std::string_view t) {
    // Plain arithmetic: a million time stamps are read per large file.
    constexpr qint64 epoch = daysFromCivil(1899, 12, 30);
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    int v[6];
    // Start offsets of year, month, day, hour, minute and second; the year alone is four digits
    // wide.
    const int at[6] = {0, 5, 8, 11, 14, 17};
    for (int i = 0; i < 6; ++i) {
        const int width = i == 0 ? 4 : 2;
        v[i] = 0;
        for (int k = at[i]; k < at[i] + width; ++k) {
            if (t[k] < '0' || t[k] > '9')
                return std::nullopt;
            v[i] = v[i] * 10 + (t[k] - '0');
        }
    }
    // The short-circuit order keeps daysInMonth from seeing an invalid month.
    if (v[0] < 1900 || v[1] < 1 || v[1] > 12 || v[2] < 1 ||
        static_cast<unsigned>(v[2]) > daysInMonth(v[0], v[1]) || v[3] > 23 || v[4] > 59 || v[5] > 59)
        return std::nullopt;
    const qint64 days = daysFromCivil(v[0], static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2])) - epoch;
    const qint64 ms = (qint64(v[3]) * 3600 + v[4] * 60 + v[5]) * 1000;
    return OleDate(static_cast<double>(days) + static_cast<double>(ms) / 86400000.0);
}

// "NaN", "INF", "-INF", "Infinity" and their kin, in any case.
bool nonFiniteText(std::string_view text) {
    // An optional sign is dropped and the rest compared in lower case, so "+NaN" and "-Infinity"
    // match; "infin" does not.
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    QByteArray lower(text.data(), static_cast<qsizetype>(text.size()));
    lower = lower.toLower();
    return lower == "nan" || lower == "inf" || lower == "infinity";
}

// Strips ASCII blanks only.
std::string_view trimmed(std::string_view s) {
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

ConvertedXmlRules::ConvertedXmlRules(Dialect dialect, QString sourceFile)
    : m_dialect(dialect), m_sourceFile(std::move(sourceFile)) {}

const char* ConvertedXmlRules::rootTag(Dialect dialect) {
    return dialect == Dialect::Data ? "ArrayOfLxn4500DataPoint" : "ArrayOfLxn4500MetadataPacket";
}

const char* ConvertedXmlRules::itemTag(Dialect dialect) {
    return dialect == Dialect::Data ? "Lxn4500DataPoint" : "Lxn4500MetadataPacket";
}

// The order of these arrays fixes the indexes that readDataPoint and readMetaPacket use; static
// storage lets ItemStream hold a reference to them.
const std::array<const char*, ConvertedXmlRules::kChildCount>& ConvertedXmlRules::childTags(Dialect dialect) {
    static const std::array<const char*, kChildCount> data = {"TypeOfData", "CrossRefId", "TimeStamp",
                                                              "DoubleValue", "Int64Value"};
    static const std::array<const char*, kChildCount> meta = {"CrossRefId", "CrossRefName", "FrequencyId",
                                                              "StatisticId", "ScalingFactor"};
    return dialect == Dialect::Data ? data : meta;
}

bool ConvertedXmlRules::acceptRoot(std::string_view tag) const {
    if (isRoot(m_dialect, tag))
        return true;
    logRootRefused();
    return false;
}

void ConvertedXmlRules::logRootRefused() const {
    ProgramLog::Line(m_dialect == Dialect::Data
                         ? QStringLiteral("Failed in LOADDATAXML / Looking for  ArrayOfLxn4500DataPoint")
                         : QStringLiteral("Failed in LOADMetaXML / Looking for ArrayOfLxn4500MetadataPacket"),
                     9);
}

// Any QelError raised while the item is read is caught here and its description kept for
// logFailure.
bool ConvertedXmlRules::readItem(const Children& children) {
    try {
        // Every child is looked up before any test: a missing one ends the file.
        for (int k = 0; k < kChildCount; ++k)
            if (!children[static_cast<std::size_t>(k)])
                throw QelError(10785,
                               QStringLiteral("Element '%1' not found")
                                   .arg(QLatin1String(childTags(m_dialect)[static_cast<std::size_t>(k)])));
        // Items that pass the check but are passed over (another data type, an empty id) still
        // return true.
        if (m_dialect == Dialect::Data)
            readDataPoint(children);
        else
            readMetaPacket(children);
        return true;
    } catch (const QelError& e) {
        m_failure = e.description();
        return false;
    }
}

void ConvertedXmlRules::logFailure() const {
    ProgramLog::Line((m_dialect == Dialect::Data
                          ? QStringLiteral("Failed in LOADDATAXML operation due to %1")
                          : QStringLiteral("Failed in LOADMetaXML operation due to %1"))
                         .arg(m_failure),
                     9);
}

// The valid count is this object's own; total is the caller's count of items in the file.
void ConvertedXmlRules::logTotal(qint32 total) const {
    ProgramLog::Line((m_dialect == Dialect::Data
                          ? QStringLiteral("DataXML contained %1 valid records out of %2 total records")
                          : QStringLiteral("MetaXML contained %1 valid records out of %2 total records"))
                         .arg(m_valid)
                         .arg(total),
                     9);
}

// Only points typed "Double" are read; others leave without being counted. The stamp is judged
// before the value, so a bad stamp is reported even for a point later found empty, though
// refuseTimeStamp itself passes those over.
void ConvertedXmlRules::readDataPoint(const Children& children) {
    const std::string_view type = *children[0];
    const std::string_view crossRefId = *children[1];
    const std::string_view timeStamp = *children[2];
    const std::string_view doubleValue = *children[3];

    if (type != "Double")
        return;
    const std::string_view valueText = trimmed(doubleValue);
    const std::string_view location = trimmed(crossRefId);
    OleDate when;
    // Parse gets the untrimmed text but trims it itself.
    if (const auto plain = plainTimeStamp(trimmed(timeStamp)))
        when = *plain;
    else {
        bool ok = false;
        when = ConvertedTimeStamp::Parse(toQString(timeStamp), ok);
        if (!ok) {
            refuseTimeStamp(location, timeStamp, valueText);
            return;
        }
    }
    // A point with no value text is skipped without a log line or a count.
    if (valueText.empty())
        return;
    const auto plainValue = plainNumber(valueText);
    // The gateway's texts for a value that is no number ("NaN", "INF") skip the point, as a
    // point without a value is skipped; the rest of the file imports.
    if (!plainValue && nonFiniteText(valueText)) {
        ProgramLog::Line(QStringLiteral("Skipped data point %1 at %2: its value %3 is not a finite number.")
                             .arg(toQString(location), toQString(trimmed(timeStamp)), toQString(valueText)),
                         0);
        return;
    }
    // The general way also takes what the fast path refused, such as "1,234.5" or "+5".
    const double value = plainValue ? *plainValue : regionalNumber(toQString(valueText));
    // The id is checked only after the value has been converted.
    if (location.empty())
        return;

    // Checking the level first avoids building two strings for each of many points.
    if (ProgramLog::Enabled(9))
        ProgramLog::Line(QStringLiteral("Added record into memory position %1").arg(gDataRecordCount), 9);
    SourceRecordCaches::AppendDataPoint(location, when, value);
    if (ProgramLog::Enabled(9))
        ProgramLog::Line(QStringLiteral("Total records in memory : %1").arg(gDataRecordCount), 9);
    // Counts only points handed to the cache.
    ++m_valid;
}

void ConvertedXmlRules::refuseTimeStamp(std::string_view location, std::string_view timeStamp,
                                        std::string_view valueText) {
    // A point without a value or an id is passed over whatever its stamp.
    if (valueText.empty() || location.empty())
        return;
    // A guessed date would file the value under another slot; the point is named and counted,
    // so that its file is not taken for imported.
    ++m_stampsRefused;
    const QString of = m_sourceFile.isEmpty() ? QString() : QStringLiteral(" of %1").arg(m_sourceFile);
    ProgramLog::Line(QStringLiteral("Skipped data point %1%2: its time stamp %3 is not a date and time the "
                                    "program can take.")
                         .arg(toQString(location), of, toQString(trimmed(timeStamp))),
                     0);
}

// Id and name are trimmed and both required; frequency, statistic and scaling factor are kept as
// written, and an empty scaling factor becomes null rather than an empty text.
void ConvertedXmlRules::readMetaPacket(const Children& children) {
    const std::string_view id = trimmed(*children[0]);
    const std::string_view name = trimmed(*children[1]);
    if (id.empty() || name.empty())
        return;
    const std::string_view scalingFactor = *children[4];
    auto rec = std::make_shared<CustomMetaDataRec>();
    rec->a_CrossRefId = toQString(id);
    rec->b_CrossRefName = toQString(name);
    rec->c_FrequencyId = toQString(*children[2]);
    rec->d_StatisticId = toQString(*children[3]);
    rec->e_ScalingFactor = scalingFactor.empty() ? Variant::null() : Variant(toQString(scalingFactor));
    ProgramLog::Line(QStringLiteral("Added meta record into memory position %1").arg(gMetaRecordCount), 9);
    SourceRecordCaches::AppendMetaRecord(std::move(rec));
    ProgramLog::Line(QStringLiteral("Total meta records in memory : %1").arg(gMetaRecordCount), 9);
    ++m_valid;
}
