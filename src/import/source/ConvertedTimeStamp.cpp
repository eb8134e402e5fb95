#include "import/source/ConvertedTimeStamp.h"

#include "core/QelError.h"
#include "core/VbConvert.h"

#include <QDate>

namespace {

// One fixed-width part of a time stamp, judged like any numeric text (so "+5" and " 5" pass)
// and rounded to a whole number; false when it is no number.
bool timeStampPart(QStringView part, int& value) {
    if (part.size() == 2 && part[0].isDigit() && part[1].isDigit() && part[0].unicode() < 128 &&
        part[1].unicode() < 128) {
        value = (part[0].unicode() - '0') * 10 + (part[1].unicode() - '0');
        return true;
    }
    const QString text = part.toString();
    if (!VbConvert::isNumericText(text))
        return false;
    value = VbConvert::toInt32(VbConvert::parseDouble(text));
    return true;
}

// Four plain digits: a year written out in full.
bool fourDigits(QStringView part) {
    if (part.size() != 4)
        return false;
    for (const QChar c : part)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

} // namespace

namespace ConvertedTimeStamp {

OleDate Parse(const QString& text, bool& ok) {
    ok = false;
    try {
        const QStringView t = QStringView(text).trimmed();
        if (t.size() != 19)
            return OleDate();
        // The separators split the text into parts of fixed widths: 4-2-2T2:2:2.
        if (t.count(QLatin1Char('-')) != 2 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-'))
            return OleDate();
        const QStringView rest = t.mid(8);
        if (rest.count(QLatin1Char('T')) != 1 || rest[2] != QLatin1Char('T'))
            return OleDate();
        const QStringView clock = rest.mid(3);
        if (clock.count(QLatin1Char(':')) != 2 || clock[2] != QLatin1Char(':') ||
            clock[5] != QLatin1Char(':'))
            return OleDate();
        int year, month, day, hour, minute, second;
        if (!timeStampPart(t.mid(0, 4), year) || !timeStampPart(t.mid(5, 2), month) ||
            !timeStampPart(rest.mid(0, 2), day) || !timeStampPart(clock.mid(0, 2), hour) ||
            !timeStampPart(clock.mid(3, 2), minute) || !timeStampPart(clock.mid(6, 2), second))
            return OleDate();
        // A year written with four digits stands as written: "0024" is the year 24, which no date
        // here can hold, never 2024. Only a year text of another form ("+24") follows the
        // two-digit-year window of date construction.
        if (fourDigits(t.mid(0, 4))) {
            if (year < 100)
                return OleDate();
        } else if (year >= 0 && year < 30) {
            year += 2000;
        } else if (year >= 30 && year < 100) {
            year += 1900;
        }
        const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
        OleDate when;
        if (year >= 1900 && month >= 1 && month <= 12 && day >= 1 &&
            day <= QDate(year, month, 1).daysInMonth() && seconds >= 0 && seconds < 86400) {
            // The common case without carry-over, in plain arithmetic.
            const qint64 days = QDate(1899, 12, 30).daysTo(QDate(year, month, day));
            when = OleDate(static_cast<double>(days) + static_cast<double>(seconds * 1000) / 86400000.0);
        } else {
            when = OleDate::dateSerial(year, month, day).addSeconds(seconds);
        }
        const QDate date = when.date();
        if (!date.isValid() || date.year() < 100 || date.year() > 9999)
            return OleDate();
        ok = true;
        return when;
    } catch (const QelError&) {
        return OleDate();
    }
}

} // namespace ConvertedTimeStamp
