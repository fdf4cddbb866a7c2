/*
 * Turns date and size texts into numbers that list cells can be ordered by, and provides the list
 * item that compares by them. A small cursor, Reader, parses a date, first as the program's stamp
 * and then, if that fails, as a mail date. Each cursor step leaves the position unchanged when
 * nothing matches, so optional parts can be tried and then skipped. A parsed date becomes seconds
 * since 1970 UTC, built from a day count and the zone offset. Item::operator< compares these
 * numbers under Role and falls back to text order.
 */
#include "shared/ui/SortValue.h"

#include <QTreeWidget>
#include <array>
#include <cctype>

#include "platform/CaseBlindPath.h"

namespace sort_value {
namespace {

// Reads the text left to right; every step leaves the position alone when it does not match.
class Reader {
public:
    explicit Reader(std::string_view t) : t_(t) {}
    // Commas count as blanks, so the comma after "Fri," is stepped over.
    void Blanks() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == ',')) ++i_;
    }
    bool Char(char c) {
        if (i_ < t_.size() && t_[i_] == c) return ++i_, true;
        return false;
    }
    // A run of 1 to max digits; its length in *digits.
    std::optional<int> Number(size_t max, size_t* digits = nullptr) {
        size_t n = 0;
        int v = 0;
        // Reading stops after max digits: Number(2) on "2026" takes 20 and leaves "26" unread.
        while (i_ + n < t_.size() && n < max && std::isdigit(static_cast<unsigned char>(t_[i_ + n])))
            v = v * 10 + (t_[i_ + n++] - '0');
        if (n == 0) return std::nullopt;
        i_ += n;
        if (digits) *digits = n;
        return v;
    }
    std::string_view Word() {
        const size_t start = i_;
        while (i_ < t_.size() && std::isalpha(static_cast<unsigned char>(t_[i_]))) ++i_;
        return t_.substr(start, i_ - start);
    }
    size_t At() const { return i_; }
    void Back(size_t at) { i_ = at; }

private:
    std::string_view t_;
    size_t i_ = 0;
};

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// 1 to 12 for a month's name or its first three letters, 0 otherwise.
int Month(std::string_view word) {
    static constexpr std::array<std::string_view, 12> kNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    // Only the first three letters are compared, so "Dec", "December" and any longer word that
    // starts with those letters all give 12.
    if (word.size() < 3) return 0;
    for (size_t m = 0; m < kNames.size(); ++m)
        if (SameWord(word.substr(0, 3), kNames[m])) return int(m) + 1;
    return 0;
}

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar.
qint64 DaysFromCivil(int y, int m, int d) {
    // Counting from March puts a leap day at the end of the year. Worked example, 1970-01-01:
    // y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 gives 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool ValidDay(int y, int m, int d) {
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
    // 29 February is valid only in leap years: 2000 passes, while 1900 fails.
    return m != 2 || d < 29 || (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0));
}

// "HH:MM" or "HH:MM:SS" as seconds of the day.
std::optional<int> TimeOfDay(Reader& r) {
    const auto h = r.Number(2);
    if (!h || !r.Char(':')) return std::nullopt;
    const auto m = r.Number(2);
    if (!m) return std::nullopt;
    int s = 0;
    const size_t at = r.At();
    // A colon with no digits after it is given back, so "09:30:" reads as 09:30 with the trailing
    // colon left unread.
    if (r.Char(':')) {
        if (const auto sec = r.Number(2)) s = *sec;
        else r.Back(at);
    }
    // Allowing 60 seconds admits a leap second; an hour or minute out of range rejects the whole
    // time.
    if (*h > 23 || *m > 59 || s > 60) return std::nullopt;
    return *h * 3600 + *m * 60 + s;
}

// The zone after a mail date's time, in seconds east of UTC; 0 when it names none.
int Zone(Reader& r) {
    r.Blanks();
    const size_t at = r.At();
    for (char sign : {'+', '-'})
        if (r.Char(sign)) {
            size_t digits = 0;
            const auto hhmm = r.Number(4, &digits);
            // A sign without exactly four digits rewinds to before the sign and counts as UTC,
            // without trying a zone name.
            if (!hhmm || digits != 4) {
                r.Back(at);
                return 0;
            }
            // "+0130" gives 1*3600 + 30*60 = 5400 seconds.
            const int seconds = (*hhmm / 100) * 3600 + (*hhmm % 100) * 60;
            return sign == '+' ? seconds : -seconds;
        }
    const std::string_view word = r.Word();
    static constexpr struct {
        std::string_view name;
        int hours;
    } kZones[] = {{"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                  {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    for (const auto& z : kZones)
        if (SameWord(word, z.name)) return z.hours * 3600;
    return 0;
}

std::optional<qint64> Moment(int y, int m, int d, int seconds, int zone) {
    if (!ValidDay(y, m, d)) return std::nullopt;
    // The zone is subtracted, so 09:30 at +0100 is 08:30 UTC.
    return DaysFromCivil(y, m, d) * 86400 + seconds - zone;
}

// "2026-12-11 09:30:00" (the time may be missing, or joined by a T).
std::optional<qint64> StampValue(Reader& r) {
    size_t digits = 0;
    const auto y = r.Number(4, &digits);
    // Requiring four digits makes a mail date such as "11 Dec" fail here.
    if (!y || digits != 4 || !r.Char('-')) return std::nullopt;
    const auto m = r.Number(2);
    if (!m || !r.Char('-')) return std::nullopt;
    const auto d = r.Number(2);
    if (!d) return std::nullopt;
    if (!r.Char('T')) r.Blanks();
    const size_t at = r.At();
    std::optional<int> time = TimeOfDay(r);
    if (!time) r.Back(at);
    // A stamp without a time counts as midnight UTC.
    return Moment(*y, *m, *d, time.value_or(0), 0);
}

// "Fri, 11 Dec 2026 09:30:00 +0100" and its shorter and older forms.
std::optional<qint64> MailDateValue(Reader& r) {
    r.Blanks();
    // Any leading word is skipped unchecked as the weekday.
    if (!r.Word().empty()) r.Blanks();   // the weekday
    const auto d = r.Number(2);
    if (!d) return std::nullopt;
    r.Blanks();
    // Dashes around the month allow the older "11-Dec-96" form.
    if (r.Char('-')) r.Blanks();
    const int m = Month(r.Word());
    if (!m) return std::nullopt;
    if (r.Char('-')) r.Blanks();
    r.Blanks();
    size_t digits = 0;
    auto y = r.Number(4, &digits);
    if (!y) return std::nullopt;
    // Two-digit years of old mail: 00-49 this century, 50-99 the last; three digits count from 1900.
    if (digits == 2) *y += *y < 50 ? 2000 : 1900;
    else if (digits == 3) *y += 1900;
    r.Blanks();
    const size_t at = r.At();
    std::optional<int> time = TimeOfDay(r);
    if (!time) {
        r.Back(at);
        // Without a readable time the date counts as midnight UTC, and no zone is read.
        return Moment(*y, m, *d, 0, 0);
    }
    return Moment(*y, m, *d, *time, Zone(r));
}

}  // namespace

bool Less(const QVariant& a, const QVariant& b) {
    // A cell without a value sorts first; two cells without values give false both ways and so are
    // equal.
    if (!a.isValid() || !b.isValid()) return !a.isValid() && b.isValid();
    return a.toDouble() < b.toDouble();
}

std::optional<qint64> DateValue(std::string_view text) {
    // The mail reader starts again from the beginning of the text, because the failed stamp read
    // may have moved the first cursor.
    Reader stamp(text);
    stamp.Blanks();
    if (auto v = StampValue(stamp)) return v;
    Reader mail(text);
    return MailDateValue(mail);
}

QVariant DateCell(std::string_view text) {
    const auto v = DateValue(text);
    return v ? QVariant(double(*v)) : QVariant();
}

QVariant FileSizeCell(const std::string& path, double kilobytes) {
    // The file's real byte count is used when it exists and is not a folder; otherwise the
    // kilobytes are scaled, so 3 becomes 3072.
    if (const std::optional<platform::FileFacts> facts = platform::Stat(path); facts && !facts->isFolder)
        return double(facts->size);
    return kilobytes * 1024.0;
}

bool Item::operator<(const QTreeWidgetItem& other) const {
    // An item outside any list compares by column 0.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QVariant a = data(column, Role), b = other.data(column, Role);
    // Text order is used only when neither cell holds a value; otherwise a cell without a value
    // sorts before one that has a value.
    if (a.isValid() || b.isValid()) return Less(a, b);
    return TextLess(other, column);
}

QTreeWidgetItem* Item::clone() const {
    auto* copy = new Item(*this);
    // Each child is added as its own clone.
    for (int i = 0; i < childCount(); ++i) copy->addChild(child(i)->clone());
    return copy;
}

bool Item::TextLess(const QTreeWidgetItem& other, int) const { return QTreeWidgetItem::operator<(other); }

}  // namespace sort_value
