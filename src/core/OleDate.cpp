/*
 * Converts between the double day serial (whole days from 1899-12-30, the fraction the time of
 * day) and calendar fields, Qt date types and text, with no time zone involved. Every field read
 * goes through linearMs, which turns the serial into one continuous millisecond count, and then
 * partsOfLinear, which splits that count into civil date and clock fields. fromLinearMs and
 * fromParts go the other way, so addDays, addSeconds and addMonths work on milliseconds or fields
 * and convert back. Simple numeric formats are printed directly from the fields; every other
 * format, and all parsing, goes through one US-English QLocale.
 */
#include "core/OleDate.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {
// Day 0 of the serial scale: fromDate counts days from here, so this date itself gives serial 0.
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000LL;
// Days far beyond the years 100..9999 that any caller accepts, and few enough that their
// milliseconds fit in 64 bits with room to add to them: a serial outside is taken as this far
// out, so arithmetic on a hostile or corrupt date stays defined and its result out of range.
constexpr double kSerialLimit = 1e8;

// NaN has no place on the scale and is read as the upper limit; every other value is clamped to
// plus or minus kSerialLimit, so 3e9 becomes 1e8.
double boundedSerial(double serial) {
    if (std::isnan(serial))
        return kSerialLimit;
    return std::clamp(serial, -kSerialLimit, kSerialLimit);
}

const QLocale& usLocale() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}
} // namespace

// Rebuilds the clock time from hour, minute and second alone, so the serial carries no
// milliseconds.
OleDate OleDate::now() {
    QDateTime dt = QDateTime::currentDateTime();
    dt.setTime(QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
    return fromDateTime(dt);
}

OleDate OleDate::today() {
    return fromDate(QDate::currentDate());
}

OleDate OleDate::fromDate(const QDate& date) {
    return OleDate(static_cast<double>(kEpoch.daysTo(date)));
}

// Below the epoch the time of day is subtracted, because a negative serial's fraction still counts
// forward from midnight: day -1 at 06:00 is -1.25, not -0.75.
OleDate OleDate::fromDateTime(const QDateTime& local) {
    qint64 days = kEpoch.daysTo(local.date());
    qint64 ms = local.time().msecsSinceStartOfDay();
    if (days >= 0)
        return OleDate(static_cast<double>(days) + static_cast<double>(ms) / kMsPerDay);
    return OleDate(static_cast<double>(days) - static_cast<double>(ms) / kMsPerDay);
}

OleDate OleDate::dateSerial(int year, int month, int day) {
    // Out-of-range months and days roll over, as date arithmetic on whole parts does.
    int y = year + (month - 1) / 12;
    // Month 0 becomes December of the year before: (0 - 1) / 12 is 0 and (0 - 1) % 12 is -1, which
    // the check below turns into m = 11 with y one lower. Days then roll over from the first of
    // the month, so day 0 is the last day of the month before.
    int m = (month - 1) % 12;
    if (m < 0) {
        m += 12;
        y -= 1;
    }
    QDate first(y, m + 1, 1);
    return fromDate(first.addDays(day - 1));
}

OleDate OleDate::timeSerial(int hour, int minute, int second) {
    // Seconds may pass a day or be negative; the result is that many seconds as a fraction of a
    // day, so 36:00:00 gives 1.5.
    qint64 secs = static_cast<qint64>(hour) * 3600 + static_cast<qint64>(minute) * 60 + second;
    return OleDate(static_cast<double>(secs) / 86400.0);
}

namespace {

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian, any year).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, so the leap day is the last day
    // of a shifted year and the day-of-year formula needs no special case.
    y -= m <= 2;
    // Floors to a 400-year era even for negative years, so yoe below is always 0..399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // era * 146097 adds the whole eras of days; the last constant moves the count's zero to
    // 1970-01-01.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

void civilFromDays(qint64 z, int& y, int& m, int& d) {
    // Reverses daysFromCivil: it shifts to the March-based count, splits off eras, derives the
    // year of the era, the day of that shifted year and the month, and (m <= 2) adds back the year
    // January and February were moved into.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<qint64>(yoe) + era * 400 + (m <= 2));
}

// Day 0 of the serial scale (1899-12-30) counted from 1970-01-01.
constexpr qint64 kEpochFrom1970 = -25569;

// Rounds toward negative infinity, unlike C++ division toward zero: floorDiv(-1, 1000) is -1 where
// -1 / 1000 is 0.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Flooring keeps ms in 0..86399999 for negative counts too: -64800000 gives day -1 and 21600000
// ms, that is 06:00 on 1899-12-29.
OleDate::Parts partsOfLinear(qint64 linear) {
    const qint64 days = floorDiv(linear, kMsPerDay);
    const qint64 ms = linear - days * kMsPerDay;
    OleDate::Parts p;
    civilFromDays(days + kEpochFrom1970, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    return p;
}

// Writes the digits least significant first, then emits a minus sign, zero padding up to width and
// the digits in order: 7 with width 2 gives "07", while 12 with width 1 stays "12".
void appendNumber(QString& out, int value, int width) {
    char digits[12];
    int n = 0;
    unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0)
        out += QLatin1Char('-');
    for (int i = n; i < width; ++i)
        out += QLatin1Char('0');
    while (n > 0)
        out += QLatin1Char(digits[--n]);
}

// The numeric formats the logs and SQL texts use ("MM/dd/yyyy HH:mm:ss" and the like) printed
// straight from the fields; false for any format with other letters or quotes.
bool formatNumeric(const OleDate::Parts& p, const QString& format, QString& out) {
    out.reserve(format.size() + 4);
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        int value = 0;
        switch (c.unicode()) {
        // Only yyyy is printed here; yy and other counts go to the locale.
        case 'y':
            if (run != 4)
                return false;
            value = p.year;
            break;
        case 'M':
            value = p.month;
            break;
        case 'd':
            value = p.day;
            break;
        case 'H':
            value = p.hour;
            break;
        case 'm':
            value = p.minute;
            break;
        case 's':
            value = p.second;
            break;
        default:
            // Letters not handled above (h, A, P, t, z and so on), quotes and non-ASCII characters
            // need the locale; separators such as '/', ':', '-' and spaces are copied as they
            // stand.
            if (c.isLetter() || c == QLatin1Char('\'') || c.unicode() > 0x7f)
                return false;
            out.append(format.mid(i, run));
            i += run;
            continue;
        }
        // Runs of three or more, such as MMM or ddd, are names rather than numbers and also go to
        // the locale.
        if (run > 2 && c != QLatin1Char('y'))
            return false;
        appendNumber(out, value, static_cast<int>(run));
        i += run;
    }
    return true;
}

} // namespace

qint64 OleDate::linearMs() const {
    // The whole part counts days (toward zero); the fraction is the time of day, positive even
    // below the epoch.
    const double serial = boundedSerial(m_serial);
    // Example: -1.25 gives whole -1 and 21600000 ms, so -64800000. Both 0.25 and -0.25 give
    // 21600000, since a truncated whole of zero carries no sign.
    const double whole = std::trunc(serial);
    const qint64 ms = static_cast<qint64>(std::llround(std::fabs(serial - whole) * kMsPerDay));
    return static_cast<qint64>(whole) * kMsPerDay + ms;
}

OleDate OleDate::fromLinearMs(qint64 linear) {
    const qint64 days = floorDiv(linear, kMsPerDay);
    const qint64 ms = linear - days * kMsPerDay;
    // Inverse of linearMs: the floored day count and the non-negative remainder go back into a
    // serial by the same rule as fromDateTime, so -64800000 becomes -1.25.
    if (days >= 0)
        return OleDate(static_cast<double>(days) + static_cast<double>(ms) / kMsPerDay);
    return OleDate(static_cast<double>(days) - static_cast<double>(ms) / kMsPerDay);
}

OleDate OleDate::fromParts(const Parts& p) {
    // The time fields are summed freely into milliseconds, so hour 25 carries into the next day
    // through fromLinearMs.
    const qint64 days =
        daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kEpochFrom1970;
    const qint64 ms =
        ((static_cast<qint64>(p.hour) * 60 + p.minute) * 60 + p.second) * 1000 + static_cast<qint64>(p.msec);
    return fromLinearMs(days * kMsPerDay + ms);
}

OleDate::Parts OleDate::parts() const {
    return partsOfLinear(linearMs());
}

// Adding 500 before flooring rounds a half second up, and flooring keeps that correct below the
// epoch too.
OleDate::Parts OleDate::wholeSecondParts() const {
    // Round to the whole second so that 13:59:59.9996 reads as 14:00:00.
    return partsOfLinear(floorDiv(linearMs() + 500, 1000) * 1000);
}

QDateTime OleDate::toDateTime() const {
    const Parts p = parts();
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

QDateTime OleDate::toUtcFields() const {
    const Parts p = wholeSecondParts();
    // Seconds are rounded as in wholeSecondParts and msec is dropped; the UTC tag makes the locale
    // print the fields exactly as given.
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second), Qt::UTC);
}

QDate OleDate::date() const {
    const Parts p = parts();
    return QDate(p.year, p.month, p.day);
}

QTime OleDate::time() const {
    const Parts p = parts();
    return QTime(p.hour, p.minute, p.second, p.msec);
}

int OleDate::hour() const {
    return parts().hour;
}
int OleDate::minute() const {
    return parts().minute;
}
int OleDate::second() const {
    return parts().second;
}

OleDate OleDate::datePart() const {
    // Midnight of the date the fields give, so the date part of -1.25 is -1.
    return fromDate(date());
}

OleDate OleDate::timePart() const {
    return OleDate(std::fabs(m_serial - std::trunc(m_serial)));
}

OleDate OleDate::addDays(double days) const {
    // The days are bounded and turned into milliseconds before adding, so 0.5 adds 43200000 ms,
    // and a NaN or huge count lands far outside the calendar instead of overflowing.
    return fromLinearMs(linearMs() + static_cast<qint64>(std::llround(boundedSerial(days) * kMsPerDay)));
}

OleDate OleDate::addSeconds(qint64 seconds) const {
    // Clamped to kSerialLimit days' worth of seconds before the multiplication by 1000, so the
    // product stays well inside 64 bits.
    const qint64 limit = static_cast<qint64>(kSerialLimit) * (kMsPerDay / 1000);
    return fromLinearMs(linearMs() + std::clamp(seconds, -limit, limit) * 1000);
}

OleDate OleDate::addMonths(int months) const {
    Parts p = parts();
    // QDate::addMonths keeps the day where the target month has it and otherwise moves to that
    // month's last day; the time fields stay as they were.
    const QDate moved = QDate(p.year, p.month, p.day).addMonths(months);
    p.year = moved.year();
    p.month = moved.month();
    p.day = moved.day();
    return fromParts(p);
}

qint64 OleDate::wholeSeconds() const {
    // As toDateTime reads it: whole days toward zero, the fraction a positive time of day.
    const double serial = boundedSerial(m_serial);
    const double whole = std::trunc(serial);
    // Rounded to the second rather than the millisecond, so 0.5 + 1e-9 days still gives 43200.
    const qint64 timeOfDay = std::llround(std::fabs(serial - whole) * 86400.0);
    return static_cast<qint64>(whole) * 86400 + timeOfDay;
}

// Both dates are read at millisecond precision, and the difference is rounded to the nearest
// second with halves away from zero.
qint64 OleDate::secondsTo(const OleDate& other) const {
    // Calendar arithmetic: no daylight-saving jumps.
    return std::llround(static_cast<double>(other.linearMs() - linearMs()) / 1000.0);
}

QString OleDate::format(const QString& qtFormat) const {
    // The fields come already rounded to the second, so both paths print 13:59:59.9996 as
    // 14:00:00; a partly filled out is dropped when the direct path gives up.
    const Parts p = wholeSecondParts();
    QString out;
    if (formatNumeric(p, qtFormat, out))
        return out;
    return usLocale().toString(toUtcFields(), qtFormat);
}

QString OleDate::generalText() const {
    // Day 0 at midnight has neither part and falls through to the time alone, "12:00:00 AM".
    bool hasDate = std::trunc(m_serial) != 0.0;
    bool hasTime = timePart().serial() != 0.0;
    if (hasDate && hasTime)
        return format(QStringLiteral("M/d/yyyy h:mm:ss AP"));
    if (hasDate)
        return format(QStringLiteral("M/d/yyyy"));
    return format(QStringLiteral("h:mm:ss AP"));
}

OleDate OleDate::fromText(const QString& text, const QString& qtFormat, bool* ok) {
    QDateTime dt = usLocale().toDateTime(text.trimmed(), qtFormat);
    // A reading the local zone skips has no local date-time: read the same fields as UTC.
    if (!dt.isValid() && !qtFormat.contains(QLatin1Char('t')))
        dt = usLocale().toDateTime(text.trimmed() + QStringLiteral(" UTC"), qtFormat + QStringLiteral(" t"));
    // Last try: the text read as a date alone, at midnight.
    if (!dt.isValid()) {
        QDate d = usLocale().toDate(text.trimmed(), qtFormat);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    // Failure gives serial 0, the epoch itself, so only ok tells a failed read from that date.
    if (ok)
        *ok = dt.isValid();
    return dt.isValid() ? fromDateTime(dt) : OleDate();
}

OleDate OleDate::fromText(const QString& text, bool* ok) {
    // Tried in this order and the first valid reading wins, so a text that several formats accept
    // takes the earliest one's fields.
    static const char* const kFormats[] = {
        "MM-dd-yyyy HH:mm:ss",
        "M-d-yyyy H:mm:ss",
        "MM/dd/yyyy HH:mm:ss",
        "M/d/yyyy H:mm:ss",
        "M/d/yyyy h:mm:ss AP",
        "M/d/yyyy h:mm AP",
        "M/d/yyyy H:mm",
        "yyyy-MM-ddTHH:mm:ss",
        "yyyy-MM-dd HH:mm:ss",
        "yyyy-MM-dd HH:mm:ss.zzz",
        "MM-dd-yyyy",
        "M/d/yyyy",
        "yyyy-MM-dd",
        "h:mm:ss AP",
        "H:mm:ss",
        "d-MMM-yyyy H:mm:ss",
        "d-MMM-yyyy h:mm:ss AP",
    };
    QString t = text.trimmed();
    for (const char* f : kFormats) {
        QString fmt = QString::fromLatin1(f);
        bool good = false;
        OleDate d;
        // Formats that begin with the hour are read as time only: the result is that time of day
        // on day 0, a serial below 1, not a time today.
        if (fmt.startsWith(QLatin1Char('h')) || fmt.startsWith(QLatin1Char('H'))) {
            QTime time = usLocale().toTime(t, fmt);
            good = time.isValid();
            if (good)
                d = OleDate(time.msecsSinceStartOfDay() / static_cast<double>(kMsPerDay));
        } else {
            d = fromText(t, fmt, &good);
        }
        if (good) {
            if (ok)
                *ok = true;
            return d;
        }
    }
    // No format matched: ok is false and the result is serial 0.
    if (ok)
        *ok = false;
    return OleDate();
}
