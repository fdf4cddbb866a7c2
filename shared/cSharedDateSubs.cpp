/*
 * Learns the locale's date order, date separator, decimal point and True and False words on the
 * first call of any accessor. It does this by writing 25 December 2001 in the short form and
 * reading where the year, month and day land. Setup runs once and logs what it found, and each
 * accessor and both formatters call it first. FormatWithPattern then writes dates from the learned
 * patterns token by token. The file also holds a replaceable shared instance and converts dates to
 * and from day numbers counted from 30 December 1899.
 */
#include "shared/cSharedDateSubs.h"

#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/CodePage.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"

namespace {

// The system's own words for True and False. Linux locales carry no such words, so the languages
// whose words fit the 8-bit code page are listed here; every other language uses the English ones.
struct BoolWords {
    QLocale::Language language;
    const char* trueWord;   // UTF-8
    const char* falseWord;
};
constexpr BoolWords kBoolWords[] = {
    {QLocale::German, "Wahr", "Falsch"},         {QLocale::French, "Vrai", "Faux"},
    {QLocale::Spanish, "Verdadero", "Falso"},    {QLocale::Catalan, "Cert", "Fals"},
    {QLocale::Italian, "Vero", "Falso"},         {QLocale::Dutch, "Waar", "Onwaar"},
    {QLocale::Portuguese, "Verdadeiro", "Falso"}, {QLocale::Swedish, "Sant", "Falskt"},
    {QLocale::Danish, "Sand", "Falsk"},          {QLocale::NorwegianBokmal, "Sann", "Usann"},
    {QLocale::Finnish, "Tosi", "Epätosi"},        {QLocale::Icelandic, "Satt", "Ósatt"},
};

// Converts to the system code page first and then upper-cases with systext::Upper.
std::string UpperSystemText(const QString& text) { return systext::Upper(platform::ToSystemText(text)); }

void ReplaceAll(std::string& s, char what, const std::string& with) {
    std::string out;
    for (char c : s) {
        if (c == what) out += with;
        else out += c;
    }
    s.swap(out);
}

}  // namespace

cSharedDateSubs::cSharedDateSubs(std::optional<QLocale> locale) : locale_(locale.value_or(QLocale::system())) {}

std::string cSharedDateSubs::ShortDateText(const QDate& date) const {
    // The system's short form, with the year in full: a two-digit year would lose the century of
    // every date written to a settings file.
    QString format = locale_.dateFormat(QLocale::ShortFormat);
    // A format that holds only "yy" is widened, so "M/d/yy" becomes "M/d/yyyy"; one that already
    // holds "yyyy" is left alone so that it does not grow to six letters.
    if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return platform::ToSystemText(locale_.toString(date, format));
}

std::string cSharedDateSubs::TimeText(const QTime& time) const {
    // The long time form without the zone name, which the system's time format never holds.
    QString format = locale_.timeFormat(QLocale::LongFormat);
    // Removes each run of t letters together with the blanks around it, so "h:mm:ss AP t" becomes
    // "h:mm:ss AP".
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b\\s*")));
    return platform::ToSystemText(locale_.toString(time, format.trimmed()));
}

cSharedDateSubs::SampleFacts cSharedDateSubs::ReadSample(const std::string& sample) {
    SampleFacts f;
    // Positions are 1-based and 0 means absent, so a missing field compares as coming before every
    // found one.
    auto pos = [&sample](const char* what) -> size_t {
        const auto p = sample.find(what);
        return p == std::string::npos ? 0 : p + 1;
    };
    bool twoDigitYear = false;
    size_t yearPos = pos("2001");
    if (yearPos == 0) {
        // Without "2001" in the sample, the year is taken to be two digits, which later shortens
        // the pattern to YY.
        yearPos = pos("01");
        twoDigitYear = true;
    }
    const size_t monthPos = pos("12");
    const size_t dayPos = pos("25");
    // Example "25.12.2001": dayPos 1, monthPos 4, yearPos 7. The year is not first and the month
    // comes after the day, so the pattern is DD/MM/YYYY, which becomes DD.MM.YYYY below. When
    // neither month nor day is found, 0 <= 0 picks month-first.
    if (yearPos != 1) {
        f.yearField = 3;
        if (monthPos <= dayPos) {
            f.pattern = "MM/DD/YYYY";
            f.monthField = 1;
            f.dayField = 2;
        } else {
            f.pattern = "DD/MM/YYYY";
            f.monthField = 2;
            f.dayField = 1;
        }
    } else {
        // With the year first, any arrangement other than the two below leaves pattern empty and
        // the month and day fields at 0.
        f.yearField = 1;
        if (monthPos > yearPos && dayPos > monthPos) {
            f.pattern = "YYYY/MM/DD";
            f.monthField = 2;
            f.dayField = 3;
        } else if (dayPos < monthPos) {
            f.pattern = "YYYY/DD/MM";
            f.monthField = 3;
            f.dayField = 2;
        }
    }
    f.fullPattern = "DD/MMM/YYYY";
    for (std::string* p : {&f.pattern, &f.fullPattern}) {
        // Once the '.' pass has run there is no '/' left, so a sample with both '.' and '-' gets
        // '.'.
        if (sample.find('.') != std::string::npos) ReplaceAll(*p, '/', ".");
        if (sample.find('-') != std::string::npos) ReplaceAll(*p, '/', "-");
    }
    // Only the short pattern is cut to YY; the full pattern always keeps YYYY.
    if (twoDigitYear) {
        const auto y = f.pattern.find("YYYY");
        if (y != std::string::npos) f.pattern.replace(y, 4, "YY");
    }
    // '/' wins over the others when a sample holds several kinds, and a sample with none still
    // gets '/'.
    if (sample.find('/') != std::string::npos) f.separator = "/";
    else if (sample.find('.') != std::string::npos) f.separator = ".";
    else if (sample.find('-') != std::string::npos) f.separator = "-";
    else f.separator = "/";
    return f;
}

void cSharedDateSubs::Setup() {
    if (setupDone_) return;
    // The run time reads "2.29" as 229 where the point groups digits, and fails where the point is
    // neither separator; both leave the flag set. Only a point as decimal symbol clears it.
    commaThousandSeparator_ = locale_.decimalPoint() != QLatin1String(".");
    // The sample date has a year, month and day that are all different (2001, 12, 25), so
    // ReadSample can find each one by its digits.
    facts_ = ReadSample(ShortDateText(QDate(2001, 12, 25)));
    trueStr_ = "TRUE";
    falseStr_ = "FALSE";
    // A language missing from the table keeps TRUE and FALSE.
    for (const auto& w : kBoolWords) {
        if (w.language == locale_.language()) {
            trueStr_ = UpperSystemText(QString::fromUtf8(w.trueWord));
            falseStr_ = UpperSystemText(QString::fromUtf8(w.falseWord));
        }
    }
    setupDone_ = true;
    cSharedLogging& log = SharedLog();
    log.AddAction("Date format: " + facts_.pattern);
    log.AddAction("Full date format: " + facts_.fullPattern);
    log.AddAction("Full date format plus time: " + facts_.fullPattern + " HH:MM");
    log.AddAction("Date separator: " + facts_.separator);
    log.AddAction("True string: " + trueStr_ + " False string: " + falseStr_);
}

bool cSharedDateSubs::CommaThousandSeparator() { Setup(); return commaThousandSeparator_; }
short cSharedDateSubs::SysDateYearField() { Setup(); return facts_.yearField; }
short cSharedDateSubs::SysDateMonthField() { Setup(); return facts_.monthField; }
short cSharedDateSubs::SysDateDayField() { Setup(); return facts_.dayField; }
std::string cSharedDateSubs::TrueStr() { Setup(); return trueStr_; }
std::string cSharedDateSubs::FalseStr() { Setup(); return falseStr_; }
std::string cSharedDateSubs::DateFormatString() { Setup(); return facts_.pattern; }
std::string cSharedDateSubs::FullDateFormatString() { Setup(); return facts_.fullPattern; }
// The time part is always the fixed " HH:MM", whatever the locale writes.
std::string cSharedDateSubs::FullDateFormatPlusTimeString() { Setup(); return facts_.fullPattern + " HH:MM"; }
std::string cSharedDateSubs::DateSeparator() { Setup(); return facts_.separator; }

std::string cSharedDateSubs::FormatWithPattern(const QDateTime& when, const std::string& pattern) const {
    const QDate d = when.date();
    const QTime t = when.time();
    // Always two digits, taken from the last two decimal places: 7 gives "07", and 2001 % 100
    // gives "01".
    auto two = [](int n) { return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10); };
    std::string out;
    bool afterHour = false;
    // At each position the longer tokens are tried first, so YYYY wins over YY and MMM wins over
    // MM. Example: "DD-MMM-YYYY" for 25 December 2001 gives "25-Dec-2001" on an English locale,
    // with the '-' copied as it is.
    for (size_t i = 0; i < pattern.size();) {
        auto at = [&](const char* token) { return pattern.compare(i, std::strlen(token), token) == 0; };
        if (at("YYYY")) {
            out += std::to_string(d.year());
            i += 4;
        } else if (at("YY")) {
            out += two(d.year() % 100);
            i += 2;
        } else if (at("MMM")) {
            QString name = locale_.monthName(d.month(), QLocale::ShortFormat);
            if (name.endsWith(QLatin1Char('.'))) name.chop(1);  // the separator may itself be a point
            out += platform::ToSystemText(name);
            i += 3;
        } else if (at("MM")) {
            // MM after an HH stands for minutes, which is how the trailing " HH:MM" writes the
            // time; before any HH it stands for the month.
            out += afterHour ? two(t.minute()) : two(d.month());
            i += 2;
        } else if (at("DD")) {
            out += two(d.day());
            i += 2;
        } else if (at("HH")) {
            out += two(t.hour());
            afterHour = true;
            i += 2;
        } else if (pattern[i] == '/') {
            out += facts_.separator;
            ++i;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

std::string cSharedDateSubs::FormatDate(const QDate& dateToFormat) {
    Setup();
    return FormatWithPattern(QDateTime(dateToFormat, QTime(0, 0)), facts_.fullPattern);
}

std::string cSharedDateSubs::ShortFormatDate(const QDate& dateToFormat) {
    Setup();
    // An order ReadSample did not recognise leaves the pattern empty, so the locale's own short
    // date is used.
    if (facts_.pattern.empty()) return ShortDateText(dateToFormat);
    return FormatWithPattern(QDateTime(dateToFormat, QTime(0, 0)), facts_.pattern);
}

namespace {
// The slot is kept apart from SharedDates so that SetSharedDatesLocale can replace the object; the
// replacement destroys the old one, so a reference taken earlier must not be kept across that
// call.
std::unique_ptr<cSharedDateSubs>& SharedDatesSlot() {
    static std::unique_ptr<cSharedDateSubs> instance;
    return instance;
}
}  // namespace

cSharedDateSubs& SharedDates() {
    auto& slot = SharedDatesSlot();
    if (!slot) slot = std::make_unique<cSharedDateSubs>();
    return *slot;
}

void SetSharedDatesLocale(std::optional<QLocale> locale) {
    SharedDatesSlot() = std::make_unique<cSharedDateSubs>(std::move(locale));
}

namespace {
// Day 0; for example, 1 January 1900 is day 2.
const QDate kDayZero(1899, 12, 30);
}

long DayNumber(const QDate& date) { return static_cast<long>(kDayZero.daysTo(date)); }
QDate DateFromDayNumber(long day) { return kDayZero.addDays(day); }

double DateSerial(const QDateTime& when) {
    const double day = static_cast<double>(DayNumber(when.date()));
    // The time becomes a fraction of a day: 06:00 is 21600000 / 86400000 = 0.25.
    const double fraction = when.time().msecsSinceStartOfDay() / 86400000.0;
    // Before day 0 the fraction still counts forward from midnight: -1.25 is 29 December 1899, 06:00.
    return day >= 0 ? day + fraction : day - fraction;
}

QDateTime DateFromSerial(double serial) {
    // Truncating toward zero and taking the absolute fraction reverses DateSerial: -1.25 gives day
    // -1 (29 December 1899) and 21600000 ms, which is 06:00.
    const double whole = std::trunc(serial);
    const double fraction = std::fabs(serial - whole);
    auto msecs = static_cast<int>(std::llround(fraction * 86400000.0));
    long day = static_cast<long>(whole);
    // Rounding a fraction just under 1 can give a whole day of milliseconds, which is carried into
    // the next day because QTime cannot hold it.
    if (msecs >= 86400000) {
        msecs -= 86400000;
        ++day;
    }
    return QDateTime(DateFromDayNumber(day), QTime::fromMSecsSinceStartOfDay(msecs));
}
