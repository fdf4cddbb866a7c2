/*
 * Converts mail-style date texts and numeric zone offsets. ZoneText writes an offset in minutes as
 * a sign and four digits, and ZoneOffsetAt and LocalZoneOffset fill it from what Qt reports for a
 * zone at a moment. ZoneDateToZone cuts the trailing numeric zone off a Date value and hands the
 * rest to ParseDateTime. ParseDateTime gathers the numbers, one time, one month word and an AM/PM
 * word into a wall-clock time tagged as UTC. The zone offset is then subtracted to give the true
 * UTC moment, which is converted into the zone asked for.
 */
#include "shared/mSHAREDTimeZone.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <vector>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedText.h"

namespace mSHAREDTimeZone {

// The sign comes from the offset and the digits from its magnitude, so -330 gives "-0530" and 60
// gives "+0100".
std::string ZoneText(int offsetMinutes) {
    const int magnitude = std::abs(offsetMinutes);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%02d%02d", offsetMinutes >= 0 ? '+' : '-', magnitude / 60, magnitude % 60);
    return buf;
}

void ZoneOffsetAt(const QTimeZone& zone, const QDateTime& moment, ZoneInformation& zoneInfo, std::string& zoneText) {
    zoneInfo.zoneId = zone.id();
    // Qt gives the offset in seconds. Dividing by 60 turns it into the minutes the record and
    // ZoneText use.
    zoneInfo.offsetMinutes = zone.offsetFromUtc(moment) / 60;
    zoneInfo.daylightTime = zone.isDaylightTime(moment);
    zoneText = ZoneText(zoneInfo.offsetMinutes);
}

void LocalZoneOffset(ZoneInformation& zoneInfo, std::string& zoneText) {
    // The moment comes from platform::Now(), not Qt's current time, so the program's clock decides
    // whether daylight saving applies.
    ZoneOffsetAt(QTimeZone::systemTimeZone(), platform::Now(), zoneInfo, zoneText);
}

namespace {

// Only spaces and tabs are removed. A text of nothing but blanks becomes empty.
std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Returns 1 to 12, or 0 when the word is no month. English is matched on the first three letters,
// so "Jan", "January" and "Janvier" all give 1. Words shorter than three letters never match.
int MonthFromName(const std::string& word) {
    static const char* const kEnglish[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                           "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() < 3) return 0;
    const std::string lower = systext::Fold(word);
    for (int m = 0; m < 12; ++m)
        if (lower.compare(0, 3, kEnglish[m]) == 0) return m + 1;
    // The system's own month names, as its date parser would also take them.
    const QLocale& locale = SharedDates().Locale();
    for (int m = 1; m <= 12; ++m) {
        for (auto form : {QLocale::LongFormat, QLocale::ShortFormat}) {
            std::string name = systext::Fold(platform::ToSystemText(locale.monthName(m, form)));
            if (!name.empty() && name.back() == '.') name.pop_back();
            // The locale's long and short names must match the whole word once a trailing dot is
            // dropped, unlike the English prefix test.
            if (!name.empty() && name == lower) return m;
        }
    }
    return 0;
}

// Only numbers of one or two digits are widened: 08 becomes 2008 and 95 becomes 1995. A year
// written with three or more digits is kept as written.
int FullYear(int year, size_t digits) {
    if (digits > 2) return year;
    return year < 30 ? 2000 + year : 1900 + year;  // the run time's window for two-digit years
}

// The date parser of the system for the forms mail dates come in: "01 Jan 2008 10:00:00",
// "Jan 1 2008 10:00", "2008-01-01 10:00:00" and numeric dates in the system's order.
std::optional<QDateTime> ParseDateTime(const std::string& text) {
    // Each number is kept as text together with its digit count, because a count above two is what
    // marks a year.
    std::vector<std::string> numbers;
    std::vector<size_t> numberDigits;
    int month = 0;
    QTime time(0, 0);
    bool haveTime = false;
    int pm = -1;  // -1: no AM/PM word
    std::string word;
    size_t i = 0;
    // Runs at every separator. It accepts a first month name, AM or PM, and any word that begins
    // with a weekday's three letters. Any other word, including a second month name or "GMT",
    // makes the whole parse fail.
    auto flushWord = [&]() -> bool {
        if (word.empty()) return true;
        const std::string lower = systext::Fold(word);
        const int m = MonthFromName(word);
        word.clear();
        if (m && !month) {
            month = m;
            return true;
        }
        if (lower == "am" || lower == "pm") {
            pm = lower == "pm" ? 1 : 0;
            return true;
        }
        static const char* const kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
        for (const char* d : kDays)
            if (lower.size() >= 3 && lower.compare(0, 3, d) == 0) return true;
        return false;
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            size_t j = i;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            // A digit run followed by ':' starts a time rather than a date number.
            if (j < text.size() && text[j] == ':') {
                // h:mm[:ss]
                int parts[3] = {0, 0, 0};
                int n = 0;
                size_t k = i;
                while (n < 3) {
                    size_t e = k;
                    while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
                    // A colon with no digits after it, as in "10:", rejects the text.
                    if (e == k) return std::nullopt;
                    parts[n++] = std::atoi(text.substr(k, e - k).c_str());
                    k = e;
                    if (k < text.size() && text[k] == ':') ++k;
                    else break;
                }
                // A bare hour such as "10:" fails, and so does a second time in the text.
                if (n < 2 || haveTime) return std::nullopt;
                time = QTime(parts[0], parts[1], parts[2]);
                // QTime refuses values such as 25:00 or 10:61, so these fail here instead of
                // rolling over.
                if (!time.isValid()) return std::nullopt;
                haveTime = true;
                i = k;
                continue;
            }
            numbers.push_back(text.substr(i, j - i));
            numberDigits.push_back(j - i);
            i = j;
        } else if (std::isalpha(c) || c >= 0x80) {
            word += text[i++];
        } else {
            if (!flushWord()) return std::nullopt;
            ++i;
        }
    }
    if (!flushWord()) return std::nullopt;

    int day = 0, mon = 0, year = 0;
    if (month) {
        // With a month word, exactly a day and a year must remain. "01 Jan 2008" gives day 1 and
        // year 2008, because "01" has only two digits, and "2008 Jan 01" is read the other way
        // round.
        if (numbers.size() != 2) return std::nullopt;
        mon = month;
        // The year is the four-digit number, or the second when both are short.
        const bool firstIsYear = numberDigits[0] > 2;
        day = std::atoi(numbers[firstIsYear ? 1 : 0].c_str());
        year = FullYear(std::atoi(numbers[firstIsYear ? 0 : 1].c_str()), numberDigits[firstIsYear ? 0 : 1]);
    } else {
        if (numbers.size() != 3) return std::nullopt;
        int yf, mf, df;
        // A leading number of more than two digits means year, month, day order, as in
        // "2008-01-01".
        if (numberDigits[0] > 2) {
            yf = 1;
            mf = 2;
            df = 3;
        } else {
            cSharedDateSubs& dates = SharedDates();
            yf = dates.SysDateYearField();
            mf = dates.SysDateMonthField();
            df = dates.SysDateDayField();
            // When the system reports no field order, month, day, year is used.
            if (!yf || !mf || !df) {
                yf = 3;
                mf = 1;
                df = 2;
            }
        }
        year = FullYear(std::atoi(numbers[yf - 1].c_str()), numberDigits[yf - 1]);
        mon = std::atoi(numbers[mf - 1].c_str());
        day = std::atoi(numbers[df - 1].c_str());
    }
    // 12 PM stays 12 and 12 AM becomes 0. An hour above 12 next to AM or PM is rejected.
    if (pm >= 0 && haveTime) {
        int h = time.hour() % 12 + (pm ? 12 : 0);
        if (time.hour() > 12) return std::nullopt;
        time = QTime(h, time.minute(), time.second());
    }
    const QDate date(year, mon, day);
    if (!date.isValid()) return std::nullopt;
    // The time is the sender's wall-clock time; labelling it UTC lets the caller apply the offset
    // with plain arithmetic.
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace

Result<QDateTime> ZoneDateToZone(const std::string& dateText, const QTimeZone& zone) {
    std::string text = dateText;
    // A trailing comment such as "(EST)" is dropped before the sign is searched for.
    if (const auto bracket = text.find('('); bracket != std::string::npos) text.erase(bracket);
    // The zone is the last sign of the text. Only its last "-" would cut a date written with
    // hyphens ("01-Jan-2008 10:00 +0100") at the wrong place.
    const auto minus = text.rfind('-');
    const auto plus = text.rfind('+');
    size_t signPos = std::string::npos;
    if (minus != std::string::npos && plus != std::string::npos) signPos = std::max(minus, plus);
    else signPos = minus != std::string::npos ? minus : plus;
    // A text with no sign, such as one ending in "GMT", has no numeric zone.
    if (signPos == std::string::npos) return MakeError(errs::TypeMismatch);
    std::string zoneText = Trim(text.substr(signPos));
    std::string datePart = text.substr(0, signPos);
    // Everything up to the first comma, such as a weekday, is removed.
    if (const auto comma = datePart.find(','); comma != std::string::npos) datePart.erase(0, comma + 1);
    datePart = Trim(datePart);

    // Four or five characters: "+100" reads as hours "1" and minutes "00", and "-0500" as hours
    // "05" and minutes "00".
    if (zoneText.size() < 4 || zoneText.size() > 5) return MakeError(errs::TypeMismatch);
    for (size_t i = 1; i < zoneText.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(zoneText[i]))) return MakeError(errs::TypeMismatch);
    const int hours = std::atoi(zoneText.substr(1, zoneText.size() - 3).c_str());
    const int minutes = std::atoi(zoneText.substr(zoneText.size() - 2).c_str());
    const int offset = (zoneText[0] == '-' ? -1 : 1) * (hours * 60 + minutes);

    const auto parsed = ParseDateTime(datePart);
    if (!parsed) return MakeError(errs::TypeMismatch);
    // With "10:00:00 -0500" the offset is -300, so 300 minutes are added and the result is 15:00
    // UTC.
    const QDateTime utc = parsed->addSecs(-offset * 60);
    // The offset in force at that moment, so a summer date read in winter still shows its own hour.
    return utc.toTimeZone(zone);
}

Result<QDateTime> ZoneDateToLocal(const std::string& dateText) {
    auto r = ZoneDateToZone(dateText, QTimeZone::systemTimeZone());
    if (!r) return r;
    // The result is first put in the system zone and then shown as local time.
    return r.value().toLocalTime();
}

}  // namespace mSHAREDTimeZone
