#include "core/OleDate.h"

#include <QLocale>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000LL;

const QLocale& usLocale() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}
} // namespace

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
    int m = (month - 1) % 12;
    if (m < 0) {
        m += 12;
        y -= 1;
    }
    QDate first(y, m + 1, 1);
    return fromDate(first.addDays(day - 1));
}

OleDate OleDate::timeSerial(int hour, int minute, int second) {
    qint64 secs = static_cast<qint64>(hour) * 3600 + static_cast<qint64>(minute) * 60 + second;
    return OleDate(static_cast<double>(secs) / 86400.0);
}

QDateTime OleDate::toDateTimeUtc() const {
    QDateTime dt = toDateTime();
    dt.setTimeSpec(Qt::UTC);
    return dt;
}

QDateTime OleDate::toDateTime() const {
    // The whole part counts days (toward zero); the fraction is the time of day, positive even
    // below the epoch.
    double whole = std::trunc(m_serial);
    qint64 days = static_cast<qint64>(whole);
    qint64 ms = static_cast<qint64>(std::llround(std::fabs(m_serial - whole) * kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += 1;
    }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QDate OleDate::date() const {
    return toDateTime().date();
}

QTime OleDate::time() const {
    return toDateTime().time();
}

int OleDate::hour() const {
    return time().hour();
}
int OleDate::minute() const {
    return time().minute();
}
int OleDate::second() const {
    return time().second();
}

OleDate OleDate::datePart() const {
    return fromDate(date());
}

OleDate OleDate::timePart() const {
    return OleDate(std::fabs(m_serial - std::trunc(m_serial)));
}

OleDate OleDate::addDays(double days) const {
    return fromDateTime(toDateTimeUtc().addMSecs(static_cast<qint64>(std::llround(days * kMsPerDay))));
}

OleDate OleDate::addSeconds(qint64 seconds) const {
    return fromDateTime(toDateTimeUtc().addSecs(seconds));
}

OleDate OleDate::addMonths(int months) const {
    return fromDateTime(toDateTime().addMonths(months));
}

qint64 OleDate::wholeSeconds() const {
    // As toDateTime reads it: whole days toward zero, the fraction a positive time of day.
    const double whole = std::trunc(m_serial);
    const qint64 timeOfDay = std::llround(std::fabs(m_serial - whole) * 86400.0);
    return static_cast<qint64>(whole) * 86400 + timeOfDay;
}

qint64 OleDate::secondsTo(const OleDate& other) const {
    // Calendar arithmetic without daylight-saving jumps: both sides as UTC wall clocks.
    QDateTime a = toDateTime();
    QDateTime b = other.toDateTime();
    a.setTimeSpec(Qt::UTC);
    b.setTimeSpec(Qt::UTC);
    return std::llround(static_cast<double>(a.msecsTo(b)) / 1000.0);
}

QString OleDate::format(const QString& qtFormat) const {
    QDateTime dt = toDateTime();
    // Round to the whole second so that 13:59:59.9996 prints as 14:00:00.
    dt = dt.addMSecs(dt.time().msec() >= 500 ? 1000 - dt.time().msec() : -dt.time().msec());
    return usLocale().toString(dt, qtFormat);
}

QString OleDate::generalText() const {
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
    if (!dt.isValid()) {
        QDate d = usLocale().toDate(text.trimmed(), qtFormat);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (ok)
        *ok = dt.isValid();
    return dt.isValid() ? fromDateTime(dt) : OleDate();
}

OleDate OleDate::fromText(const QString& text, bool* ok) {
    static const char* const kFormats[] = {
        "MM-dd-yyyy HH:mm:ss", "M-d-yyyy H:mm:ss",     "MM/dd/yyyy HH:mm:ss", "M/d/yyyy H:mm:ss",
        "M/d/yyyy h:mm:ss AP", "M/d/yyyy h:mm AP",     "M/d/yyyy H:mm",       "yyyy-MM-ddTHH:mm:ss",
        "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "MM-dd-yyyy",       "M/d/yyyy",
        "yyyy-MM-dd",          "h:mm:ss AP",           "H:mm:ss",             "d-MMM-yyyy H:mm:ss",
        "d-MMM-yyyy h:mm:ss AP",
    };
    QString t = text.trimmed();
    for (const char* f : kFormats) {
        QString fmt = QString::fromLatin1(f);
        bool good = false;
        OleDate d;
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
    if (ok)
        *ok = false;
    return OleDate();
}
