#pragma once

#include <QDateTime>
#include <QString>
#include <compare>

// The program's date type: days since 1899-12-30 as a double with the time of day as the
// fraction. Several rules (slot starts, "day + hour/24", lock-date comparisons) are arithmetic on
// that double, so it is kept as the single date representation; QDateTime appears only at the
// edges (clock, pickers, parsing). Texts follow US-English conventions whatever the locale.
// An OleDate is a wall-clock reading without a time zone: its fields come from the double by
// calendar arithmetic alone, so a reading the local zone skips or repeats (a daylight-saving
// change) reads, prints and converts exactly as it stands, and no field costs a zone lookup.
class OleDate {
public:
    // The calendar fields of a date.
    struct Parts {
        int year = 1899;
        int month = 12;
        int day = 30;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int msec = 0;
    };

    constexpr OleDate() = default;
    constexpr explicit OleDate(double serial) : m_serial(serial) {}

    static OleDate now();
    static OleDate today();
    static OleDate fromDateTime(const QDateTime& local);
    static OleDate fromDate(const QDate& date);
    static OleDate dateSerial(int year, int month, int day);
    static OleDate timeSerial(int hour, int minute, int second);
    // The date of these fields (msec included); days and months must be in range.
    static OleDate fromParts(const Parts& parts);
    // Lenient parse of the date texts the program reads (settings, pickers, logs, ISO stamps).
    static OleDate fromText(const QString& text, bool* ok = nullptr);
    // Strict parse of one Qt format, US-English month and day names.
    static OleDate fromText(const QString& text, const QString& qtFormat, bool* ok = nullptr);

    constexpr double serial() const { return m_serial; }
    // The fields to the millisecond, and rounded to the whole second as texts show them.
    Parts parts() const;
    Parts wholeSecondParts() const;
    // The local date-time of these fields, for widgets and the clock. A reading the local zone
    // skips has no such date-time; everything else in the program works on the fields.
    QDateTime toDateTime() const;
    QDate date() const;
    QTime time() const;

    int year() const { return date().year(); }
    int month() const { return date().month(); }
    int day() const { return date().day(); }
    int hour() const;
    int minute() const;
    int second() const;

    // Whole days (the date at midnight) and the time of day alone.
    OleDate datePart() const;
    OleDate timePart() const;

    OleDate addDays(double days) const;
    OleDate addSeconds(qint64 seconds) const;
    OleDate addMinutes(qint64 minutes) const { return addSeconds(minutes * 60); }
    OleDate addHours(qint64 hours) const { return addSeconds(hours * 3600); }
    OleDate addMonths(int months) const;
    // Whole seconds from this date to other (other - this).
    qint64 secondsTo(const OleDate& other) const;
    // Seconds since the epoch day, the time rounded to the whole second. Dates built by adding
    // fractions of a day land a hair beside the exact second; compared by this they are equal.
    qint64 wholeSeconds() const;

    // Qt format text in US English, e.g. "MM/dd/yyyy HH:mm:ss".
    QString format(const QString& qtFormat) const;
    // The general date text: "M/d/yyyy h:mm:ss AP", the date alone at midnight, the time alone
    // on day 0.
    QString generalText() const;

    // Settings hold dates as "MM-dd-yyyy HH:mm:ss"; logs mostly as "MM/dd/yyyy HH:mm:ss".
    QString settingText() const { return format(QStringLiteral("MM-dd-yyyy HH:mm:ss")); }
    QString logText() const { return format(QStringLiteral("MM/dd/yyyy HH:mm:ss")); }

    friend constexpr bool operator==(const OleDate& a, const OleDate& b) { return a.m_serial == b.m_serial; }
    friend constexpr auto operator<=>(const OleDate& a, const OleDate& b) {
        return a.m_serial <=> b.m_serial;
    }

    // Milliseconds on one continuous scale (day 0 midnight is 0), the time rounded to the
    // millisecond, and back.
    qint64 linearMs() const;
    static OleDate fromLinearMs(qint64 ms);

private:
    // The same wall-clock fields tagged UTC: formatting without a zone lookup or a gap.
    QDateTime toUtcFields() const;

    double m_serial = 0.0;
};
